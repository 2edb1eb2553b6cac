#ifndef ZEL_LIBVELKFEATURES_POINT3D
#define ZEL_LIBVELKFEATURES_POINT3D 1

#include <osg/Array>
#include <osg/Drawable>
#include <osg/Geometry>
#include <osg/Vec3>

#include "Feature.h"

namespace zel {
namespace libvelkfeatures {

/** Gives a point's geometry a cube of edge 0.2 centred on its vertex 0. */
class VELKFEATURES_EXPORT ComputePoint3DBoundingBoxCallback
    : public osg::Drawable::ComputeBoundingBoxCallback {
public:
    ComputePoint3DBoundingBoxCallback() {}

    /** Returns the box around vertex 0 of the drawable, or an empty box when the drawable is not
     *  an osg::Geometry with at least one vertex in an osg::Vec3Array. */
    virtual osg::BoundingBox computeBound(const osg::Drawable& drawable) const;

protected:
    virtual ~ComputePoint3DBoundingBoxCallback() {}
};

/** A single coloured, unlit point: one vertex drawn as one GL_POINTS primitive. */
class VELKFEATURES_EXPORT Point3D : public Feature {
public:
    /** Builds an opaque yellow point at the origin. */
    Point3D();

    /** Moves the point; the next frame draws it at its new place. */
    void setPosition(const osg::Vec3& position);

    /** Returns the point's position; the reference follows later moves. */
    const osg::Vec3& getPosition() const { return (*_vertices)[0]; }

    /** Sets the point's colour; the next frame draws it in that colour. */
    virtual void setColor(const osg::Vec4& color);

    /** Returns the point's colour; the reference follows later changes. */
    virtual const osg::Vec4& getColor() const { return (*_colors)[0]; }

    /** Whether the feature draws something within tolerance of the ray; see Feature. */
    virtual bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                         PickResult& result) const;

    /** Sets the size, in pixels, at which the point draws. Returns false and changes nothing for
     *  a size that is not finite and above 0. */
    bool setPointSize(float pixels);

    /** Returns the size, in pixels, at which the point draws: 1, OpenGL's default, until a size
     *  is set. */
    float getPointSize() const;

    /** Draws the points as discs of their size (OpenGL's smooth points, with blending; whether
     *  their rim is smoothed is the driver's: Mesa's software drivers draw a hard edge), or as
     *  squares (false, the default). */
    void setRoundPoints(bool round);

    /** Whether the points draw as discs. */
    bool getRoundPoints() const;

protected:
    virtual ~Point3D();

    osg::ref_ptr<osg::Geometry> _geometry;
    osg::ref_ptr<osg::Vec3Array> _vertices;
    osg::ref_ptr<osg::Vec4Array> _colors;
};

} // namespace libvelkfeatures
} // namespace zel

#endif
