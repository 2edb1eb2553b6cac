#ifndef ZEL_LIBVELKFEATURES_POINTSET3D
#define ZEL_LIBVELKFEATURES_POINTSET3D 1

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Vec3>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {

/** An ordered, growable set of points drawn in one colour as one GL_POINTS primitive. A point's
 *  index is its place in the set: 0 is the oldest point still present. */
class VELKFEATURES_EXPORT PointSet3D : public Feature {
public:
    /** Builds an empty, opaque yellow point set. */
    PointSet3D();

    /** Appends a point; it takes the highest index. */
    void addPoint(const osg::Vec3& position);

    /** Removes point index, moving every later point down by one; does nothing when there is no
     *  such point. */
    void removePoint(unsigned int index);

    /** Moves point index to position; does nothing when there is no such point. */
    void changuePointPositionbyIndex(const osg::Vec3& position, unsigned int index);

    /** Returns the number of points. */
    unsigned int getNumPoints() const { return static_cast<unsigned int>(_vertices->size()); }

    /** Appends count points, in order after the last one. When memory runs out the set is left
     *  as it was. */
    void addPoints(const osg::Vec3* positions, unsigned int count);

    /** Replaces every point by count points; the set then holds exactly those. When memory runs
     *  out the set is left as it was. */
    void setPoints(const osg::Vec3* positions, unsigned int count);

    /** Moves points index to index + count - 1 to positions. Returns false and changes nothing
     *  when the set has no such run of points. */
    bool setPointPositions(unsigned int index, const osg::Vec3* positions, unsigned int count);

    /** Removes points index to index + count - 1, moving every later point down by count.
     *  Returns false and changes nothing when the set has no such run of points. */
    bool removePoints(unsigned int index, unsigned int count);

    /** Copies points index to index + count - 1 into out. Returns false and copies nothing
     *  when the set has no such run of points. */
    bool getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const;

    /** The index of the point nearest the origin of the ray from origin along direction, among
     *  the points within maxDistance of the ray and not behind its origin; the lowest such index
     *  among equally near points; -1 when there is none. Throws std::invalid_argument for a zero
     *  or non-finite direction and a negative or NaN maxDistance. */
    int nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction, float maxDistance) const;

    /** Sets the colour of every point, present and future. */
    virtual void setColor(const osg::Vec4& color);

    /** Returns the colour of every point; the reference follows later changes. */
    virtual const osg::Vec4& getColor() const { return (*_colors)[0]; }

    /** Whether the feature draws something within tolerance of the ray; see Feature. */
    virtual bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const;

    /** Draws at most points points a frame while the set holds more, chosen to spread over
     *  the whole set, and a budget more each frame that the view rests, up to every point; a
     *  view that moves goes back to the budget. 0, the default, draws every point every frame.
     *  Picks, reads and saved scenes see every point. Returns false and changes nothing for a
     *  budget below 0. */
    bool setPointBudget(long long points);

    /** The most points a frame draws before the view rests; 0 for no budget. */
    long long getPointBudget() const;

    /** Sets the size, in pixels, at which every point draws. Returns false and changes nothing
     *  for a size that is not finite and above 0. */
    bool setPointSize(float pixels);

    /** Returns the size, in pixels, at which every point draws: 1, OpenGL's default, until a
     *  size is set. */
    float getPointSize() const;

    /** Draws the points as discs of their size (OpenGL's smooth points, with blending; whether
     *  their rim is smoothed is the driver's: Mesa's software drivers draw a hard edge), or as
     *  squares (false, the default). */
    void setRoundPoints(bool round);

    /** Whether the points draw as discs. */
    bool getRoundPoints() const;

protected:
    virtual ~PointSet3D();

    osg::ref_ptr<osg::Geometry> _geometry;
    osg::ref_ptr<osg::Vec4Array> _colors;
    osg::ref_ptr<osg::Vec3Array> _vertices;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
