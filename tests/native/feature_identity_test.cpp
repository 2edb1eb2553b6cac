// Every feature keeps osg::Geode's identity and cloning, recolours through Feature, and owns
// what it draws with alone.

#include <gtest/gtest.h>

#include <osg/CopyOp>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ref_ptr>
#include <osgText/TextBase>
#include <velkfeatures/handle.h>

#include <set>

#include "feature_kinds.h"
#include "features/Feature.h"
#include "kind_suites.h"
#include "support.h"

using zel::libvelkfeatures::Feature;

namespace {

// The fixture is empty because each test builds its own features; no state passes from one test or
// kind to the next.
template <class T> class FeatureIdentityTest : public ::testing::Test {
};
TYPED_TEST_SUITE(FeatureIdentityTest, velktest::GtestTypes<velktest::FeatureKinds>,
                 velktest::KindNames);

// Both names come from virtual functions, so a feature class that declared its own with OSG's
// META_Node macro would fail here. EXPECT_STREQ compares the characters, not the pointers.
TYPED_TEST(FeatureIdentityTest, ReportsGeodeClassNameAndOsgLibrary)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    EXPECT_STREQ("Geode", feature->className());
    EXPECT_STREQ("osg", feature->libraryName());
}

// Geode's isSameKindAs casts its argument to Geode. A feature class with its own override would
// cast to itself, and the plain geode would no longer match.
TYPED_TEST(FeatureIdentityTest, IsSameKindAsAPlainGeode)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    osg::ref_ptr<osg::Geode> plain = new osg::Geode;
    EXPECT_TRUE(feature->isSameKindAs(plain.get()));
}

// Geode's cloneType makes a new, empty Geode, so the copy has no drawables whatever the feature's
// constructor added.
TYPED_TEST(FeatureIdentityTest, CloneTypeIsAPlainGeodeAndNoFeature)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    osg::ref_ptr<osg::Object> copy = feature->cloneType();
    ASSERT_TRUE(copy.valid());
    EXPECT_NE(nullptr, dynamic_cast<osg::Geode*>(copy.get()));
    EXPECT_EQ(nullptr, dynamic_cast<Feature*>(copy.get()));
    EXPECT_STREQ("Geode", copy->className());
    EXPECT_EQ(0u, dynamic_cast<osg::Geode*>(copy.get())->getNumDrawables());
}

TYPED_TEST(FeatureIdentityTest, CloneIsAPlainGeodeAndNoFeature)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    // The two extremes of copying: the shallow copy holds the same drawables as the feature, the
    // deep one holds clones of them. The count must match either way.
    for (osg::CopyOp::CopyFlags flags : {osg::CopyOp::SHALLOW_COPY, osg::CopyOp::DEEP_COPY_ALL}) {
        SCOPED_TRACE(flags);
        osg::ref_ptr<osg::Object> copy = feature->clone(osg::CopyOp(flags));
        ASSERT_TRUE(copy.valid());
        osg::Geode* geode = dynamic_cast<osg::Geode*>(copy.get());
        ASSERT_NE(nullptr, geode);
        EXPECT_EQ(nullptr, dynamic_cast<Feature*>(copy.get()));
        EXPECT_EQ(nullptr, dynamic_cast<TypeParam*>(copy.get()));
        // The copy is made from the osg::Geode part: its drawable list comes along.
        EXPECT_EQ(feature->getNumDrawables(), geode->getNumDrawables());
    }
}

TYPED_TEST(FeatureIdentityTest, FeatureTakenAsNodeCastsToFeatureAtTheSameAddress)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    osg::Node* node = feature.get();
    Feature* asFeature = dynamic_cast<Feature*>(node);
    ASSERT_NE(nullptr, asFeature);
    EXPECT_EQ(static_cast<Feature*>(feature.get()), asFeature);
    // Single public inheritance: one address for every base (the native handle relies on it).
    EXPECT_EQ(static_cast<void*>(feature.get()), static_cast<void*>(node));
    EXPECT_EQ(static_cast<void*>(feature.get()), static_cast<void*>(asFeature));
    EXPECT_EQ(static_cast<void*>(feature.get()),
              static_cast<void*>(static_cast<osg::Referenced*>(feature.get())));
}

// A handle is a bare number without a type, so reading it back as another base than it was made
// from works only while all these bases share one address.
TYPED_TEST(FeatureIdentityTest, HandleIsTheAddressAndLeadsBackToTheSameFeatureAsEveryBase)
{
    using namespace zel::libvelkfeatures;
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    const std::int64_t handle = toHandle(feature.get());
    EXPECT_EQ(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(feature.get())), handle);
    EXPECT_EQ(feature.get(), fromHandle<TypeParam>(handle));
    EXPECT_EQ(static_cast<Feature*>(feature.get()), fromHandle<Feature>(handle));
    EXPECT_EQ(static_cast<osg::Node*>(feature.get()), nodeFromHandle(handle));
    EXPECT_EQ(static_cast<const osg::Referenced*>(feature.get()),
              fromHandle<const osg::Referenced>(handle));
    EXPECT_EQ(handle, toHandle(static_cast<const osg::Node*>(feature.get())));
}

TEST(FeatureHandle, NullAndZeroMapToEachOther)
{
    using namespace zel::libvelkfeatures;
    // The cast gives toHandle a pointer type to work with, which a bare nullptr lacks.
    EXPECT_EQ(0, toHandle(static_cast<Feature*>(nullptr)));
    EXPECT_EQ(nullptr, fromHandle<Feature>(0));
    EXPECT_EQ(nullptr, nodeFromHandle(0));
}

TYPED_TEST(FeatureIdentityTest, SetColorThroughFeatureReachesTheSubclass)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    Feature& base = *feature;
    // Four different values, so swapped channels show, and each a binary fraction that a float
    // holds exactly, so comparing with equality is sound.
    const osg::Vec4 colour(0.25f, 0.5f, 0.75f, 0.125f);
    base.setColor(colour);
    EXPECT_EQ(colour, velktest::KindOf<TypeParam>::drawnColor(*feature));
    EXPECT_EQ(colour, base.getColor());
    // Equal addresses mean that both calls return a reference to the same stored colour, not to a
    // second one that could drift from it.
    EXPECT_EQ(&feature->getColor(), &base.getColor());
}

/** The objects that a node draws with and that a second node of its kind must not share: its
 *  state set, its drawables and, of a geometry, the state set, arrays, primitive sets and bound
 *  callback, of a label its vertex coordinates. A label's state set is osgText's, made once for
 *  each font, and shared on purpose. */
std::set<const osg::Referenced*> objectsOf(const osg::Geode& node)
{
    // The pointers are raw and keep nothing alive, so the set is good only while the node lives.
    // An object reached by two ways is entered once.
    std::set<const osg::Referenced*> out;
    auto add = [&](const osg::Referenced* object) {
        // Optional parts may be null. A null entered for two nodes would count as an object they
        // share, and the typeid in the failure message would throw on it.
        if (object) out.insert(object);
    };
    add(node.getStateSet());
    for (unsigned i = 0; i < node.getNumDrawables(); ++i) {
        const osg::Drawable* drawable = node.getDrawable(i);
        add(drawable);
        add(drawable->getComputeBoundingBoxCallback());
        if (const osg::Geometry* g = drawable->asGeometry()) {
            add(g->getStateSet());
            add(g->getVertexArray());
            add(g->getNormalArray());
            add(g->getColorArray());
            for (unsigned p = 0; p < g->getNumPrimitiveSets(); ++p)
                add(g->getPrimitiveSet(p));
        }
        if (auto* text = dynamic_cast<const osgText::TextBase*>(drawable))
            add(text->getCoords().get());
    }
    return out;
}

TYPED_TEST(FeatureIdentityTest, TwoFeaturesShareNoObjectAndRecolourAlone)
{
    // Both features live until the end of the test; otherwise the second could be given the freed
    // addresses of the first and seem to share its objects.
    osg::ref_ptr<TypeParam> a = new TypeParam;
    osg::ref_ptr<TypeParam> b = new TypeParam;
    const std::set<const osg::Referenced*> ofA = objectsOf(*a), ofB = objectsOf(*b);
    // Without this check, an empty set would let the loop below pass without comparing anything.
    EXPECT_GE(ofA.size(), 1u) << "no objects found in a new " << velktest::KindOf<TypeParam>::name;
    for (const osg::Referenced* object : ofA)
        EXPECT_EQ(0u, ofB.count(object)) << "an object of both, a " << typeid(*object).name();

    // Held by value: a reference into b would follow a wrong recolouring, and the comparison below
    // would then pass regardless.
    const osg::Vec4 before = velktest::KindOf<TypeParam>::drawnColor(*b);
    a->setColor(osg::Vec4(0.125f, 0.25f, 0.5f, 0.75f));
    EXPECT_EQ(before, velktest::KindOf<TypeParam>::drawnColor(*b))
        << "recolouring one recoloured the other";
    EXPECT_EQ(before, b->getColor());
}

} // namespace
