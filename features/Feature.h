#ifndef ZEL_LIBVELKFEATURES_FEATURE
#define ZEL_LIBVELKFEATURES_FEATURE 1

#include <osg/Array>
#include <osg/Geode>
#include <osg/Vec4>

#include "velkfeatures_export.h"

namespace zel {
namespace libvelkfeatures {

/** Abstract base of every feature node: an osg::Geode that can be recoloured without knowing its
 *  class. Identity and cloning stay those of osg::Geode, as for osgText::TextBase.
 *
 *  The operations of the feature classes take no lock. Native code that changes a feature while
 *  a host may draw it on another thread holds a FrameGate::Change (frameGate.h) around the
 *  change, or otherwise keeps it apart from every draw; the JNI natives do so themselves. */
class VELKFEATURES_EXPORT Feature : public osg::Geode {
public:
    Feature() {}

    /** Sets the colour (red, green, blue, alpha) in which the feature draws. */
    virtual void setColor(const osg::Vec4& color) = 0;

    /** Returns the colour in which the feature draws. */
    virtual const osg::Vec4& getColor() const = 0;

protected:
    virtual ~Feature() {}
};

} // namespace libvelkfeatures
} // namespace zel

#endif
