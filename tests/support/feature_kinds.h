#ifndef VELK_TESTS_FEATURE_KINDS
#define VELK_TESTS_FEATURE_KINDS 1

// Every kind of feature, for the C++ tests and probes that run over all of them: the classes in
// one type list, and for each its name, its create native and the colour it draws in. A class in
// the list without a KindOf entry does not compile; a kind that the library exports a create
// native for and the list lacks fails FeatureKinds.TheListHoldsEveryKindTheLibraryCreates.
// What adding a kind takes, file by file: ADDING_A_KIND.md beside this header.

#include <jni.h>

#include <osg/Geometry>
#include <osgText/Text>
#include <string>
#include <type_traits>
#include <utility>

#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "features/text.h"
#include "zel_libvelk_features_Point3D.h"
#include "zel_libvelk_features_PointCloud3D.h"
#include "zel_libvelk_features_PointSet3D.h"
#include "zel_libvelk_features_Polyline3D.h"
#include "zel_libvelk_features_Text.h"

namespace velktest {

template <class... T> struct TypeList {
};

using FeatureKinds = TypeList<zel::libvelkfeatures::Point3D, zel::libvelkfeatures::PointSet3D,
                              zel::libvelkfeatures::PointCloud3D, zel::libvelkfeatures::Polyline3D,
                              zel::libvelkfeatures::Text>;

using CreateNative = jlong (*)(JNIEnv*, jclass);

/** "Class.native_createClass", the Java name of a kind's create native. */
inline std::string createNativeOf(const std::string& kind)
{
    return kind + ".native_create" + kind;
}

/** Colour element 0 of a geometry, which draws in one colour. */
inline osg::Vec4 colourOfGeometry(const osg::Drawable* drawable)
{
    const osg::Geometry* geometry = drawable->asGeometry();
    return (*static_cast<const osg::Vec4Array*>(geometry->getColorArray()))[0];
}

// drawnColor: the colour as the feature itself draws it, read from the OSG objects that it owns.
template <class T> struct KindOf;
template <> struct KindOf<zel::libvelkfeatures::Point3D> {
    static constexpr const char* name = "Point3D";
    static constexpr CreateNative create = &Java_zel_libvelk_features_Point3D_native_1createPoint3D;
    static osg::Vec4 drawnColor(const osg::Geode& g) { return colourOfGeometry(g.getDrawable(0)); }
};
template <> struct KindOf<zel::libvelkfeatures::PointSet3D> {
    static constexpr const char* name = "PointSet3D";
    static constexpr CreateNative create =
        &Java_zel_libvelk_features_PointSet3D_native_1createPointSet3D;
    static osg::Vec4 drawnColor(const osg::Geode& g) { return colourOfGeometry(g.getDrawable(0)); }
};
// A cloud draws each point in its own colour, packed into bytes; one without points draws none,
// and the colour it holds is the one that the points added next take.
template <> struct KindOf<zel::libvelkfeatures::PointCloud3D> {
    static constexpr const char* name = "PointCloud3D";
    static constexpr CreateNative create =
        &Java_zel_libvelk_features_PointCloud3D_native_1createPointCloud3D;
    static osg::Vec4 drawnColor(const osg::Geode& g)
    {
        const auto& cloud = dynamic_cast<const zel::libvelkfeatures::PointCloud3D&>(g);
        const auto* colors =
            static_cast<const osg::Vec4ubArray*>(g.getDrawable(0)->asGeometry()->getColorArray());
        return colors->empty() ? cloud.getColor()
                               : zel::libvelkfeatures::PointCloud3D::unpack((*colors)[0]);
    }
};
template <> struct KindOf<zel::libvelkfeatures::Polyline3D> {
    static constexpr const char* name = "Polyline3D";
    static constexpr CreateNative create =
        &Java_zel_libvelk_features_Polyline3D_native_1createPolyline3D;
    static osg::Vec4 drawnColor(const osg::Geode& g) { return colourOfGeometry(g.getDrawable(0)); }
};
template <> struct KindOf<zel::libvelkfeatures::Text> {
    static constexpr const char* name = "Text";
    static constexpr CreateNative create = &Java_zel_libvelk_features_Text_native_1createText;
    static osg::Vec4 drawnColor(const osg::Geode& g)
    {
        return dynamic_cast<const osgText::Text&>(*g.getDrawable(0)).getColor();
    }
};

/** The kinds of List for which Keep<T>::value holds, in the order of List. */
template <template <class> class Keep, class List> struct Filter {
    using type = TypeList<>;
};
template <class Head, class List> struct Prepend;
template <class Head, class... T> struct Prepend<Head, TypeList<T...>> {
    using type = TypeList<Head, T...>;
};
template <template <class> class Keep, class Head, class... T>
struct Filter<Keep, TypeList<Head, T...>> {
    using Rest = typename Filter<Keep, TypeList<T...>>::type;
    using type = std::conditional_t<Keep<Head>::value, typename Prepend<Head, Rest>::type, Rest>;
};

/** Whether the kind T draws points of a size of their own: it has setPointSize(float). */
template <class T, class = void> struct HasPointSize : std::false_type {
};
template <class T>
struct HasPointSize<T, std::void_t<decltype(std::declval<T&>().setPointSize(1.0f))>>
    : std::true_type {
};

/** Whether the kind T draws lines of a width of their own: it has setLineWidth(float). */
template <class T, class = void> struct HasLineWidth : std::false_type {
};
template <class T>
struct HasLineWidth<T, std::void_t<decltype(std::declval<T&>().setLineWidth(1.0f))>>
    : std::true_type {
};

/** The point kinds, those of FeatureKinds with a point size, and the line kinds, those with a
 *  line width. Held against the kinds that export native_setPointSize and native_setLineWidth by
 *  FeatureKinds.ThePointKindsAndTheLineKindsAreTheKindsWithTheirSizes. */
using PointKinds = Filter<HasPointSize, FeatureKinds>::type;
using LineKinds = Filter<HasLineWidth, FeatureKinds>::type;

/** Calls visit(static_cast<T*>(nullptr)) for each kind T, in the order of the list. */
template <class Visit, class... T> void forEachKind(TypeList<T...>, Visit&& visit)
{
    (visit(static_cast<T*>(nullptr)), ...);
}
template <class Visit> void forEachKind(Visit&& visit)
{
    forEachKind(FeatureKinds{}, visit);
}

} // namespace velktest

#endif
