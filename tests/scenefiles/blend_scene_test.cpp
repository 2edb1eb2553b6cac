// A blending feature saved in .osgt, .osgx and .osgb files reads back blending, and one that does
// not blend reads back opaque: blending is the node's own state set, which the files keep.

#include <string>

#include <gtest/gtest.h>

#include <osg/Group>
#include <osg/ref_ptr>
#include <osgDB/WriteFile>

#include "feature_kinds.h"
#include "features/Feature.h"
#include "features/stateAttribute.h"
#include "kind_suites.h"
#include "scene_files.h"

using namespace scenefiles;

namespace {

template <class T> class BlendingScene : public ::testing::Test {
};
TYPED_TEST_SUITE(BlendingScene, velktest::GtestTypes<velktest::FeatureKinds>, velktest::KindNames);

TYPED_TEST(BlendingScene, EachFileFormReadsBackWhichFeatureBlends)
{
    for (const char* extension : {"osgt", "osgx", "osgb"}) {
        const std::string path = std::string(VELK_SCENEFILE_DIR) + "/blending_" +
                                 velktest::KindOf<TypeParam>::name + "." + extension;
        osg::ref_ptr<osg::Group> scene = new osg::Group;
        osg::ref_ptr<TypeParam> blended = new TypeParam, opaque = new TypeParam;
        blended->setBlending(true);
        scene->addChild(blended.get());
        scene->addChild(opaque.get());
        ASSERT_TRUE(osgDB::writeNodeFile(*scene, path)) << path;

        osg::ref_ptr<osg::Node> read = readScene(path);
        ASSERT_TRUE(read.valid()) << path;
        osg::Group* group = read->asGroup();
        ASSERT_TRUE(group && group->getNumChildren() == 2) << path;
        // A file reads features back as the plain geodes that they are to OpenSceneGraph.
        EXPECT_TRUE(zel::libvelkfeatures::attribute::blending(*group->getChild(0))) << path;
        EXPECT_FALSE(zel::libvelkfeatures::attribute::blending(*group->getChild(1))) << path;
        const osg::StateSet* state = group->getChild(0)->getStateSet();
        ASSERT_NE(state, nullptr) << path;
        EXPECT_EQ(state->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN) << path;
        const auto* blend = dynamic_cast<const osg::BlendFunc*>(
            state->getAttribute(osg::StateAttribute::BLENDFUNC));
        ASSERT_NE(blend, nullptr) << path;
        EXPECT_EQ(blend->getSource(), osg::BlendFunc::SRC_ALPHA) << path;
        EXPECT_EQ(blend->getDestination(), osg::BlendFunc::ONE_MINUS_SRC_ALPHA) << path;
    }
}

} // namespace
