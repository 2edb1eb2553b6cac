#ifndef ZEL_LIBVELKFEATURES_POLYLINE3D
#define ZEL_LIBVELKFEATURES_POLYLINE3D 1

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Vec3>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {

/** An ordered, growable list of vertices drawn in one colour as one connected line, one
 *  GL_LINE_STRIP primitive from the first vertex to the last, unlit. A vertex's index is its
 *  place in the line: 0 is the oldest vertex still present. A line of fewer than two vertices
 *  draws nothing. */
class VELKFEATURES_EXPORT Polyline3D : public Feature {
public:
    /** Builds an empty, opaque yellow line. */
    Polyline3D();

    /** Returns the number of vertices. */
    unsigned int getNumPoints() const { return static_cast<unsigned int>(_vertices->size()); }

    /** Appends a vertex at the end of the line. */
    void addPoint(const osg::Vec3& position);

    /** Removes vertex index, joining its neighbours; does nothing when there is no such
     *  vertex. */
    void removePoint(unsigned int index);

    /** Moves vertex index to position; does nothing when there is no such vertex. */
    void setPointPosition(unsigned int index, const osg::Vec3& position);

    /** Appends count vertices, in order after the last one. When memory runs out the line is
     *  left as it was. */
    void addPoints(const osg::Vec3* positions, unsigned int count);

    /** Replaces every vertex by count vertices. When memory runs out the line is left as it
     *  was. */
    void setPoints(const osg::Vec3* positions, unsigned int count);

    /** Moves vertices index to index + count - 1 to positions. Returns false and changes
     *  nothing when the line has no such run of vertices. */
    bool setPointPositions(unsigned int index, const osg::Vec3* positions, unsigned int count);

    /** Removes vertices index to index + count - 1, moving every later one down by count.
     *  Returns false and changes nothing when the line has no such run of vertices. */
    bool removePoints(unsigned int index, unsigned int count);

    /** Copies vertices index to index + count - 1 into out. Returns false and copies nothing
     *  when the line has no such run of vertices. */
    bool getPoints(unsigned int index, osg::Vec3* out, unsigned int count) const;

    /** The index of the vertex nearest the origin of the ray from origin along direction, among
     *  the vertices within maxDistance of the ray and not behind its origin; the lowest such
     *  index among equally near vertices; -1 when there is none. Throws std::invalid_argument for
     *  a zero or non-finite direction and a negative or NaN maxDistance. */
    int nearestPoint(const osg::Vec3& origin, const osg::Vec3& direction, float maxDistance) const;

    /** Sets the colour of the whole line. */
    virtual void setColor(const osg::Vec4& color);

    /** Returns the colour of the line; the reference follows later changes. */
    virtual const osg::Vec4& getColor() const { return (*_colors)[0]; }

    /** Whether the feature draws something within tolerance of the ray; see Feature. */
    virtual bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const;

    /** Sets the width, in pixels, at which the line draws. Returns false and changes nothing
     *  for a width that is not finite and above 0. */
    bool setLineWidth(float pixels);

    /** Returns the width, in pixels, at which the line draws: 1, OpenGL's default, until a
     *  width is set. */
    float getLineWidth() const;

protected:
    virtual ~Polyline3D();

    osg::ref_ptr<osg::Geometry> _geometry;
    osg::ref_ptr<osg::Vec4Array> _colors;
    osg::ref_ptr<osg::Vec3Array> _vertices;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
