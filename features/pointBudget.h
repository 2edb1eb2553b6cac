#ifndef ZEL_LIBVELKFEATURES_POINTBUDGET
#define ZEL_LIBVELKFEATURES_POINTBUDGET 1

// The geometry of the kinds made of many points, which may draw a frame from a budget of its
// points: a stratified order of the points, of which each frame draws a prefix. Not installed.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include <osg/Matrixd>
#include <osg/PrimitiveSet>
#include <osg/buffered_value>

#include "blockGeometry.h"

namespace zel {
namespace libvelkfeatures {
namespace run {

/** A BlockGeometry of points that, past a budget, draws at most that many points a frame: the
 *  first of an order of its points in which every prefix spreads over the whole cloud (the
 *  points sorted along a Morton curve through their box, then taken in bit-reversed order of
 *  their place on the curve). While the model-view matrix stays as it was, each later frame of
 *  a context draws a budget more of that order, up to every point; a frame drawn with another
 *  matrix goes back to the budget. The order, 4 bytes a point, is built at the first draw that
 *  needs it, extended for appended points and built again after a removal or a replacement. The
 *  primitive sets stay as they are: picks, file forms and other readers see every point. With
 *  no budget (0, the default), or drawn by display list, it draws every point as a
 *  BlockGeometry. */
class VELKFEATURES_EXPORT BudgetGeometry : public BlockGeometry {
public:
    /** A geometry of points with no budget. */
    BudgetGeometry();

    /** The BudgetGeometry that geometry is, or null. */
    static BudgetGeometry* of(osg::Geometry& geometry);
    static const BudgetGeometry* of(const osg::Geometry& geometry);

    /** Sets the most points a frame draws before its view rests; 0 draws every point. */
    void setPointBudget(std::size_t points);

    /** The most points a frame draws before its view rests; 0 for no budget. */
    std::size_t getPointBudget() const { return _budget; }

    /** Marks the order of the points out of date: called before points are removed or
     *  replaced, so that no draw indexes a point that is gone. */
    void pointsReordered();

    /** The number of points that the last draw drew, in any context (for tests and
     *  benchmarks). */
    std::size_t drawnPoints() const { return _drawn.load(std::memory_order_relaxed); }

    /** Draws the points, or the part of them that the budget allows this frame. */
    virtual void drawImplementation(osg::RenderInfo& renderInfo) const;

protected:
    virtual ~BudgetGeometry();

private:
    /** How far a context got into the order with its view at rest. */
    struct Progress {
        osg::Matrixd view;
        unsigned int frame = 0;
        std::size_t budget = 0, reached = 0;
        bool started = false;
    };

    std::size_t advance(osg::State& state, std::size_t points) const;
    bool ordered(std::size_t points) const;

    std::size_t _budget = 0;
    mutable std::mutex _orderMutex;
    mutable osg::ref_ptr<osg::DrawElementsUInt> _order;
    mutable bool _orderValid = false;
    mutable std::size_t _orderedBudget = 0, _sorted = 0;
    // Made with the first budget: a geometry that never has one holds no progress per context.
    std::unique_ptr<osg::buffered_object<Progress>> _progress;
    mutable std::atomic<std::size_t> _drawn{0};
};

/** Sets the point budget of geometry, when it is a BudgetGeometry: false, and nothing changed,
 *  for a budget below 0. */
bool setPointBudget(osg::Geometry& geometry, long long points);

/** The point budget of geometry; 0 when it has none. */
long long pointBudget(const osg::Geometry& geometry);

/** Marks the order of geometry's points out of date, when it is a BudgetGeometry: called
 *  before its points are removed or replaced. */
void pointsReordered(osg::Geometry& geometry);

} // namespace run
} // namespace libvelkfeatures
} // namespace zel

#endif
