#ifndef ZEL_LIBVELKFEATURES_POINTSIZE
#define ZEL_LIBVELKFEATURES_POINTSIZE 1

// The size of the points that a point kind draws, for the units of every such kind: an
// osg::Point on the node's own state set, made at the first size set, so that a new node
// carries none and draws at OpenGL's default. Not installed: the node classes offer
// setPointSize and getPointSize, which forward here.

#include <cmath>

#include <osg/Node>
#include <osg/Point>
#include <osg/StateSet>

namespace zel {
namespace libvelkfeatures {
namespace pointsize {

/** OpenGL's point size while no osg::Point says otherwise. */
constexpr float kDefault = 1.0f;

/** Whether pixels is a size that points can be drawn at: finite and above 0. */
inline bool valid(float pixels)
{
    return std::isfinite(pixels) && pixels > 0.0f;
}

/** The osg::Point on the node's own state set; null while it has none. */
inline const osg::Point* of(const osg::Node& node)
{
    const osg::StateSet* state = node.getStateSet();
    return state ? dynamic_cast<const osg::Point*>(state->getAttribute(osg::StateAttribute::POINT))
                 : nullptr;
}

inline osg::Point* of(osg::Node& node)
{
    return const_cast<osg::Point*>(of(static_cast<const osg::Node&>(node)));
}

/** Sets the size, in pixels, at which the node's points draw from the next frame on. Returns
 *  false and changes nothing for a size that is not finite and above 0. When memory runs out
 *  the size is left as it was (a state set made for the first size may stay, empty). */
inline bool set(osg::Node& node, float pixels)
{
    if (!valid(pixels)) return false;
    if (osg::Point* point = of(node)) {
        point->setSize(pixels);
        return true;
    }
    osg::ref_ptr<osg::Point> point = new osg::Point(pixels);
    osg::StateSet* state = node.getOrCreateStateSet();
    try {
        state->setAttribute(point.get());
    } catch (...) {
        // setAttribute lists the attribute before it records the state set as its parent; when
        // that second step runs out of memory, take the half-installed attribute out again.
        state->removeAttribute(osg::StateAttribute::POINT);
        throw;
    }
    return true;
}

/** The size, in pixels, at which the node's points draw. */
inline float get(const osg::Node& node)
{
    const osg::Point* point = of(node);
    return point ? point->getSize() : kDefault;
}

} // namespace pointsize
} // namespace libvelkfeatures
} // namespace zel

#endif
