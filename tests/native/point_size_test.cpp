// Point size of every point kind: a new node carries no osg::Point (and a point set no state set
// at all) and reports 1; the first size set puts one osg::Point on the node's own state set and
// later ones change that same one; sizes that are not finite and above 0 are refused and change
// nothing. The suite runs over the point kinds of the list of kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <osg/Point>
#include <osg/ref_ptr>

#include "kind_suites.h"

namespace {

template <class T> class PointSize : public ::testing::Test {
};
TYPED_TEST_SUITE(PointSize, velktest::GtestTypes<velktest::PointKinds>, velktest::KindNames);

TEST(PointSizeSuite, RunsForEveryKindWithAPointSize)
{
    EXPECT_TRUE(velktest::suiteCoversKindsExporting("PointSize", "setPointSize"));
}

const osg::Point* pointOf(const osg::Node& node)
{
    const osg::StateSet* state = node.getStateSet();
    return state ? dynamic_cast<const osg::Point*>(state->getAttribute(osg::StateAttribute::POINT))
                 : nullptr;
}

unsigned attributesOf(const osg::Node& node)
{
    return node.getStateSet() ? unsigned(node.getStateSet()->getAttributeList().size()) : 0u;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kRefused[] = {0.0f, -0.0f, -1.0f, -kInf, kInf, std::nanf("")};

} // namespace

TYPED_TEST(PointSize, ANewNodeCarriesNoPointAndReportsOne)
{
    osg::ref_ptr<TypeParam> node = new TypeParam;
    EXPECT_EQ(pointOf(*node), nullptr);
    EXPECT_EQ(attributesOf(*node), 0u) << "state attributes of a new node";
    EXPECT_EQ(node->getPointSize(), 1.0f);
}

TYPED_TEST(PointSize, TheFirstSizePutsOnePointOnTheNodesOwnStateSetAndLaterOnesChangeIt)
{
    osg::ref_ptr<TypeParam> node = new TypeParam;
    ASSERT_TRUE(node->setPointSize(5.0f));
    const osg::Point* point = pointOf(*node);
    ASSERT_NE(point, nullptr) << "no osg::Point on the node's state set";
    EXPECT_EQ(point->getSize(), 5.0f);
    EXPECT_EQ(node->getPointSize(), 5.0f);
    EXPECT_EQ(attributesOf(*node), 1u);
    // The geometry itself stays free of state: the size belongs to the node.
    EXPECT_EQ(node->getDrawable(0)->getStateSet(), nullptr);

    for (float size : {0.5f, 64.0f, std::numeric_limits<float>::max(), 1.0f}) {
        ASSERT_TRUE(node->setPointSize(size)) << size;
        EXPECT_EQ(pointOf(*node), point) << "a second osg::Point for size " << size;
        EXPECT_EQ(point->getSize(), size);
        EXPECT_EQ(node->getPointSize(), size);
    }
    EXPECT_EQ(attributesOf(*node), 1u);
}

TYPED_TEST(PointSize, ASizeNotFiniteAndAboveZeroIsRefusedAndChangesNothing)
{
    for (float size : kRefused) {
        osg::ref_ptr<TypeParam> fresh = new TypeParam;
        const bool hadStateSet = fresh->getStateSet() != nullptr;
        EXPECT_FALSE(fresh->setPointSize(size)) << size;
        EXPECT_EQ(pointOf(*fresh), nullptr) << "size " << size << " on a new node";
        EXPECT_EQ(fresh->getStateSet() != nullptr, hadStateSet)
            << "size " << size << " made a state set";
        EXPECT_EQ(fresh->getPointSize(), 1.0f);

        osg::ref_ptr<TypeParam> sized = new TypeParam;
        ASSERT_TRUE(sized->setPointSize(3.0f));
        EXPECT_FALSE(sized->setPointSize(size)) << size;
        EXPECT_EQ(sized->getPointSize(), 3.0f) << "after size " << size;
    }
}

TYPED_TEST(PointSize, AnotherNodesSizeIsItsOwn)
{
    osg::ref_ptr<TypeParam> a = new TypeParam, b = new TypeParam;
    ASSERT_TRUE(a->setPointSize(7.0f));
    EXPECT_EQ(b->getPointSize(), 1.0f);
    ASSERT_TRUE(b->setPointSize(2.0f));
    EXPECT_EQ(a->getPointSize(), 7.0f);
    EXPECT_NE(pointOf(*a), pointOf(*b));
}
