#ifndef ZEL_LIBVELKFEATURES_POINTCLOUD3D
#define ZEL_LIBVELKFEATURES_POINTCLOUD3D 1

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Vec3>
#include <osg/Vec4>
#include <osg/Vec4ub>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {

/** An ordered, growable set of points, each drawn in its own colour, as one GL_POINTS primitive,
 *  unlit. A point's index is its place in the cloud: 0 is the oldest point still present.
 *  Colours are kept as four normalized bytes a point; a colour given as floats is clamped to 0..1
 *  when it is packed, and NaN becomes 0. The operations that change the number of points leave
 *  the cloud as it was when memory runs out. */
class VELKFEATURES_EXPORT PointCloud3D : public Feature {
public:
    /** Builds an empty cloud whose colour, for points added without one, is opaque yellow. */
    PointCloud3D();

    /** The colour as the cloud stores it: clamped to 0..1, NaN as 0, rounded to 1/255. */
    static osg::Vec4ub pack(const osg::Vec4& color);

    /** A stored colour as floats 0 to 1. */
    static osg::Vec4 unpack(const osg::Vec4ub& color);

    /** Returns the number of points. */
    unsigned int getNumPoints() const { return static_cast<unsigned int>(_vertices->size()); }

    /** Appends a point in the cloud's colour; it takes the highest index. */
    void addPoint(const osg::Vec3& position);

    /** Appends a point in its own colour; it takes the highest index. */
    void addPoint(const osg::Vec3& position, const osg::Vec4& color);

    /** Appends count points in the cloud's colour, in order after the last one. */
    void addPoints(const osg::Vec3* positions, unsigned int count);

    /** Appends count points, point i in colors[i]. */
    void addPoints(const osg::Vec3* positions, const osg::Vec4* colors, unsigned int count);

    /** Appends count points, point i in the packed colour colors[i]. */
    void addPoints(const osg::Vec3* positions, const osg::Vec4ub* colors, unsigned int count);

    /** Replaces every point by count points in the cloud's colour. */
    void setPoints(const osg::Vec3* positions, unsigned int count);

    /** Replaces every point by count points, point i in colors[i]. */
    void setPoints(const osg::Vec3* positions, const osg::Vec4* colors, unsigned int count);

    /** Replaces every point by count points, point i in the packed colour colors[i]. */
    void setPoints(const osg::Vec3* positions, const osg::Vec4ub* colors, unsigned int count);

    /** Moves points index to index + count - 1 to positions; their colours stay. Returns false
     *  and changes nothing when the cloud has no such run of points. */
    bool setPointPositions(unsigned int index, const osg::Vec3* positions, unsigned int count);

    /** Recolours point index. Returns false and changes nothing when there is no such point. */
    bool setPointColor(unsigned int index, const osg::Vec4& color);

    /** Recolours points index to index + count - 1. Returns false and changes nothing when the
     *  cloud has no such run of points. */
    bool setPointColors(unsigned int index, const osg::Vec4* colors, unsigned int count);

    /** Recolours points index to index + count - 1 with packed colours. Returns false and changes
     *  nothing when the cloud has no such run of points. */
    bool setPointColors(unsigned int index, const osg::Vec4ub* colors, unsigned int count);

    /** Removes points index to index + count - 1 with their colours, moving every later point
     *  down by count. Returns false and changes nothing when the cloud has no such run. */
    bool removePoints(unsigned int index, unsigned int count);

    /** Copies the positions of points index to index + count - 1 into out. Returns false and
     *  copies nothing when the cloud has no such run of points. */
    bool getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const;

    /** Copies the colours of points index to index + count - 1 into out, as floats 0 to 1.
     *  Returns false and copies nothing when the cloud has no such run of points. */
    bool getPointColors(unsigned int index, osg::Vec4* out, unsigned int count) const;

    /** Copies the packed colours of points index to index + count - 1 into out. Returns false
     *  and copies nothing when the cloud has no such run of points. */
    bool getPointColors(unsigned int index, osg::Vec4ub* out, unsigned int count) const;

    /** The index of the point nearest the origin of the ray from origin along direction, among
     *  the points within maxDistance of the ray and not behind its origin; the lowest such index
     *  among equally near points; -1 when there is none. Throws std::invalid_argument for a zero
     *  or non-finite direction and a negative or NaN maxDistance. */
    int nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction, float maxDistance) const;

    /** Draws at most points points a frame while the cloud holds more, chosen to spread over
     *  the whole cloud, and a budget more each frame that the view rests, up to every point; a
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

    /** Recolours every point, and makes color the colour of points added without one. */
    virtual void setColor(const osg::Vec4& color);

    /** Returns the colour last set for the whole cloud, as it was given. */
    virtual const osg::Vec4& getColor() const { return _color; }

    /** Whether the feature draws something within tolerance of the ray; see Feature. */
    virtual bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const;

protected:
    virtual ~PointCloud3D();

    osg::ref_ptr<osg::Geometry> _geometry;
    osg::ref_ptr<osg::Vec3Array> _vertices;
    osg::ref_ptr<osg::Vec4ubArray> _colors;
    osg::Vec4 _color;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
