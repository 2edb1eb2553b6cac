// Blending, a switch of every feature on its own state set: what it puts on, and that switching it
// off leaves the state of a new node (a label's glyphs keep the state osgText gave them either
// way).

#include <gtest/gtest.h>

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/ref_ptr>

#include <string>

#include "feature_kinds.h"
#include "features/Feature.h"
#include "kind_suites.h"

namespace {

/** What a node's own state set holds, as a text for messages and comparison. */
std::string stateOf(const osg::Node& node)
{
    const osg::StateSet* state = node.getStateSet();
    if (!state) return "";
    std::string out = "bin " + std::to_string(state->getRenderingHint());
    for (const auto& mode : state->getModeList())
        out += ", mode " + std::to_string(mode.first) + "=" + std::to_string(mode.second);
    for (const auto& attribute : state->getAttributeList())
        out += std::string(", ") + attribute.second.first->className();
    return out;
}

template <class T> class Blending : public ::testing::Test {
};
TYPED_TEST_SUITE(Blending, velktest::GtestTypes<velktest::FeatureKinds>, velktest::KindNames);

TYPED_TEST(Blending, OnPutsTheBlendTheTransparentBinAndNoDepthWritesOnTheNodesOwnState)
{
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    EXPECT_FALSE(feature->getBlending());
    feature->setBlending(true);
    EXPECT_TRUE(feature->getBlending());

    const osg::StateSet* state = feature->getStateSet();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getMode(GL_BLEND), osg::StateAttribute::ON);
    EXPECT_EQ(state->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
    const auto* blend =
        dynamic_cast<const osg::BlendFunc*>(state->getAttribute(osg::StateAttribute::BLENDFUNC));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->getSource(), osg::BlendFunc::SRC_ALPHA);
    EXPECT_EQ(blend->getDestination(), osg::BlendFunc::ONE_MINUS_SRC_ALPHA);
    const auto* depth =
        dynamic_cast<const osg::Depth*>(state->getAttribute(osg::StateAttribute::DEPTH));
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->getWriteMask()) << "a blended node writes no depth";
    EXPECT_EQ(depth->getFunction(), osg::Depth::LESS) << "and tests depth as OpenGL's default does";
    EXPECT_EQ(state->getMode(GL_DEPTH_TEST), osg::StateAttribute::INHERIT);
}

TYPED_TEST(Blending, OffLeavesTheStateOfANewNodeAndTheDrawablesOwnStateAlone)
{
    osg::ref_ptr<TypeParam> fresh = new TypeParam;
    osg::ref_ptr<TypeParam> feature = new TypeParam;
    const osg::StateSet* drawableState = feature->getDrawable(0)->getStateSet();
    const std::string drawableBefore = drawableState ? stateOf(*feature->getDrawable(0)) : "";

    feature->setBlending(true);
    feature->setBlending(true);
    feature->setBlending(false);
    EXPECT_FALSE(feature->getBlending());
    // A node made without a state set keeps the empty one that blending made.
    const std::string want = stateOf(*fresh).empty() ? "bin 0" : stateOf(*fresh);
    EXPECT_EQ(stateOf(*feature), want);
    EXPECT_EQ(feature->getDrawable(0)->getStateSet(), drawableState);
    if (drawableState) {
        EXPECT_EQ(stateOf(*feature->getDrawable(0)), drawableBefore);
    }
}

} // namespace
