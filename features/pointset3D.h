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

    /** Sets the colour of every point, present and future. */
    virtual void setColor(const osg::Vec4& color);

    /** Returns the colour of every point; the reference follows later changes. */
    virtual const osg::Vec4& getColor() const { return (*_colors)[0]; }

protected:
    virtual ~PointSet3D();

    osg::ref_ptr<osg::Geometry> _geometry;
    osg::ref_ptr<osg::Vec4Array> _colors;
    osg::ref_ptr<osg::Vec3Array> _vertices;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
