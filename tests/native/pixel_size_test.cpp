// The sizes in pixels that a kind draws at, one suite for both: the point size of every point
// kind (an osg::Point) and the line width of every line kind (an osg::LineWidth), each kind taken
// from the list of kinds. A new node carries no such attribute and reports 1; the first size set
// puts one attribute on the node's own state set and later ones change that same one; sizes that
// are not finite and above 0 are refused and change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <osg/Geode>
#include <osg/LineWidth>
#include <osg/Point>
#include <osg/ref_ptr>

#include "kind_suites.h"

namespace {

/** The point size of the point kind K. */
template <class K> struct PointSizeOf {
    using Kind = K;
    static constexpr bool absent = false;
    static std::string name() { return velktest::KindOf<K>::name; }
    using Attribute = osg::Point;
    static constexpr osg::StateAttribute::Type type = osg::StateAttribute::POINT;
    static bool set(K& node, float pixels) { return node.setPointSize(pixels); }
    static float get(const K& node) { return node.getPointSize(); }
    static float of(const osg::Point& attribute) { return attribute.getSize(); }
};

/** The line width of the line kind K. */
template <class K> struct LineWidthOf {
    using Kind = K;
    static constexpr bool absent = false;
    static std::string name() { return velktest::KindOf<K>::name; }
    using Attribute = osg::LineWidth;
    static constexpr osg::StateAttribute::Type type = osg::StateAttribute::LINEWIDTH;
    static bool set(K& node, float pixels) { return node.setLineWidth(pixels); }
    static float get(const K& node) { return node.getLineWidth(); }
    static float of(const osg::LineWidth& attribute) { return attribute.getWidth(); }
};

/** Stands in for a list without kinds, which gtest cannot instantiate a suite for: its tests
 *  are skipped, and the suite's check against the exports names it "none". */
struct NoKind {
    using Kind = osg::Geode;
    using Attribute = osg::LineWidth;
    static constexpr bool absent = true;
    static constexpr osg::StateAttribute::Type type = osg::StateAttribute::LINEWIDTH;
    static std::string name() { return "none"; }
    static bool set(osg::Geode&, float) { return false; }
    static float get(const osg::Geode&) { return 1.0f; }
    static float of(const osg::LineWidth& attribute) { return attribute.getWidth(); }
};

/** The gtest types of Size<K> for every kind K of List; NoKind for a list without kinds. */
template <template <class> class Size, class List> struct CasesOf;
template <template <class> class Size, class... K> struct CasesOf<Size, velktest::TypeList<K...>> {
    using type = ::testing::Types<Size<K>...>;
};
template <template <class> class Size> struct CasesOf<Size, velktest::TypeList<>> {
    using type = ::testing::Types<NoKind>;
};

struct CaseNames {
    template <class Case> static std::string GetName(int) { return Case::name(); }
};

template <class Case> class PixelSize : public ::testing::Test {
protected:
    using Kind = typename Case::Kind;

    void SetUp() override
    {
        if (Case::absent) GTEST_SKIP() << "no kind in the list";
    }

    static const typename Case::Attribute* attributeOf(const osg::Node& node)
    {
        const osg::StateSet* state = node.getStateSet();
        return state
                   ? dynamic_cast<const typename Case::Attribute*>(state->getAttribute(Case::type))
                   : nullptr;
    }

    static unsigned attributesOf(const osg::Node& node)
    {
        return node.getStateSet() ? unsigned(node.getStateSet()->getAttributeList().size()) : 0u;
    }
};
TYPED_TEST_SUITE_P(PixelSize);

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kRefused[] = {0.0f, -0.0f, -1.0f, -kInf, kInf, std::nanf("")};

} // namespace

TYPED_TEST_P(PixelSize, ANewNodeCarriesNoAttributeAndReportsOne)
{
    osg::ref_ptr<typename TestFixture::Kind> node = new typename TestFixture::Kind;
    EXPECT_EQ(this->attributeOf(*node), nullptr);
    EXPECT_EQ(this->attributesOf(*node), 0u) << "state attributes of a new node";
    EXPECT_EQ(TypeParam::get(*node), 1.0f);
}

TYPED_TEST_P(PixelSize, TheFirstSizePutsOneAttributeOnTheNodesOwnStateSetAndLaterOnesChangeIt)
{
    osg::ref_ptr<typename TestFixture::Kind> node = new typename TestFixture::Kind;
    ASSERT_TRUE(TypeParam::set(*node, 5.0f));
    const auto* attribute = this->attributeOf(*node);
    ASSERT_NE(attribute, nullptr) << "no attribute on the node's state set";
    EXPECT_EQ(TypeParam::of(*attribute), 5.0f);
    EXPECT_EQ(TypeParam::get(*node), 5.0f);
    EXPECT_EQ(this->attributesOf(*node), 1u);
    // The geometry itself stays free of state: the size belongs to the node.
    EXPECT_EQ(node->getDrawable(0)->getStateSet(), nullptr);

    for (float size : {0.5f, 64.0f, std::numeric_limits<float>::max(), 1.0f}) {
        ASSERT_TRUE(TypeParam::set(*node, size)) << size;
        EXPECT_EQ(this->attributeOf(*node), attribute) << "a second attribute for size " << size;
        EXPECT_EQ(TypeParam::of(*attribute), size);
        EXPECT_EQ(TypeParam::get(*node), size);
    }
    EXPECT_EQ(this->attributesOf(*node), 1u);
}

TYPED_TEST_P(PixelSize, ASizeNotFiniteAndAboveZeroIsRefusedAndChangesNothing)
{
    using Kind = typename TestFixture::Kind;
    for (float size : kRefused) {
        osg::ref_ptr<Kind> fresh = new Kind;
        const bool hadStateSet = fresh->getStateSet() != nullptr;
        EXPECT_FALSE(TypeParam::set(*fresh, size)) << size;
        EXPECT_EQ(this->attributeOf(*fresh), nullptr) << "size " << size << " on a new node";
        EXPECT_EQ(fresh->getStateSet() != nullptr, hadStateSet)
            << "size " << size << " made a state set";
        EXPECT_EQ(TypeParam::get(*fresh), 1.0f);

        osg::ref_ptr<Kind> sized = new Kind;
        ASSERT_TRUE(TypeParam::set(*sized, 3.0f));
        EXPECT_FALSE(TypeParam::set(*sized, size)) << size;
        EXPECT_EQ(TypeParam::get(*sized), 3.0f) << "after size " << size;
    }
}

TYPED_TEST_P(PixelSize, AnotherNodesSizeIsItsOwn)
{
    using Kind = typename TestFixture::Kind;
    osg::ref_ptr<Kind> a = new Kind, b = new Kind;
    ASSERT_TRUE(TypeParam::set(*a, 7.0f));
    EXPECT_EQ(TypeParam::get(*b), 1.0f);
    ASSERT_TRUE(TypeParam::set(*b, 2.0f));
    EXPECT_EQ(TypeParam::get(*a), 7.0f);
    EXPECT_NE(this->attributeOf(*a), this->attributeOf(*b));
}

REGISTER_TYPED_TEST_SUITE_P(PixelSize, ANewNodeCarriesNoAttributeAndReportsOne,
                            TheFirstSizePutsOneAttributeOnTheNodesOwnStateSetAndLaterOnesChangeIt,
                            ASizeNotFiniteAndAboveZeroIsRefusedAndChangesNothing,
                            AnotherNodesSizeIsItsOwn);

using PointSizes = CasesOf<PointSizeOf, velktest::PointKinds>::type;
using LineWidths = CasesOf<LineWidthOf, velktest::LineKinds>::type;
INSTANTIATE_TYPED_TEST_SUITE_P(PointSize, PixelSize, PointSizes, CaseNames);
INSTANTIATE_TYPED_TEST_SUITE_P(LineWidth, PixelSize, LineWidths, CaseNames);

TEST(PixelSizeSuites, RunForEveryKindWithAPointSizeAndEveryKindWithALineWidth)
{
    EXPECT_TRUE(velktest::suiteCoversKindsExporting("PointSize/PixelSize", "setPointSize"));
    EXPECT_TRUE(velktest::suiteCoversKindsExporting("LineWidth/PixelSize", "setLineWidth"));
}
