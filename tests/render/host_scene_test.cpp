// The scene host's scene of many nodes: adds and removes, one at a time in any order, keep the
// scene's children exactly the nodes added and not removed, each once, with duplicates and
// absent nodes refused, also after the group was changed directly.

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <osg/Group>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Point3D;

namespace {

/** Whether the host's scene holds exactly the nodes of expected, each once, with the scene as
 *  its one parent. */
::testing::AssertionResult holdsExactly(SceneHost& host, const std::set<osg::Node*>& expected)
{
    osg::Group* scene = host.scene();
    if (scene->getNumChildren() != expected.size())
        return ::testing::AssertionFailure() << "the scene holds " << scene->getNumChildren()
                                             << " nodes, not " << expected.size();
    std::set<osg::Node*> held;
    for (unsigned i = 0; i < scene->getNumChildren(); ++i) {
        osg::Node* child = scene->getChild(i);
        if (!held.insert(child).second)
            return ::testing::AssertionFailure() << "child " << i << " is in the scene twice";
        if (!expected.count(child))
            return ::testing::AssertionFailure() << "child " << i << " was never added or removed";
        if (child->getNumParents() != 1)
            return ::testing::AssertionFailure()
                   << "child " << i << " has " << child->getNumParents() << " parents";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HostScene, AddsAndRemovesInAnyOrderKeepTheScene)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    std::mt19937 random(5);
    std::vector<osg::ref_ptr<osg::Node>> nodes;
    for (int i = 0; i < 3000; ++i) {
        if (i % 10 == 0) {
            osg::ref_ptr<Point3D> point = new Point3D;
            point->setPosition(osg::Vec3(float(i % 17) - 8.0f, float(i % 13) - 6.0f, 0.0f));
            nodes.push_back(point);
        } else {
            nodes.push_back(new osg::Group);
        }
    }
    std::set<osg::Node*> in;
    for (auto& node : nodes) {
        ASSERT_TRUE(host->addNode(node.get()));
        in.insert(node.get());
    }
    ASSERT_TRUE(holdsExactly(*host, in));
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(host->addNode(nodes[random() % nodes.size()].get())) << "a duplicate";
    EXPECT_FALSE(host->addNode(nullptr));
    EXPECT_FALSE(host->removeNode(nullptr));
    ASSERT_TRUE(holdsExactly(*host, in));

    // Removes in random order, some of absent nodes, with adds between, and a frame now and
    // then: the frames draw the scene as it is.
    for (int step = 0; step < 6000; ++step) {
        osg::Node* node = nodes[random() % nodes.size()].get();
        const bool present = in.count(node) > 0;
        if (step % 3 == 2) {
            EXPECT_EQ(!present, host->addNode(node)) << "step " << step;
            in.insert(node);
        } else {
            EXPECT_EQ(present, host->removeNode(node)) << "step " << step;
            in.erase(node);
        }
        if (step % 1000 == 0) {
            ASSERT_TRUE(holdsExactly(*host, in)) << "step " << step;
            host->render();
        }
    }
    ASSERT_TRUE(holdsExactly(*host, in));

    // The group changed directly: the host sees it at its next add or remove.
    osg::ref_ptr<osg::Group> direct = new osg::Group;
    host->scene()->addChild(direct.get());
    in.insert(direct.get());
    EXPECT_FALSE(host->addNode(direct.get())) << "added through the group: in the scene already";
    osg::Node* first = host->scene()->getChild(0);
    host->scene()->removeChild(first);
    in.erase(first);
    EXPECT_FALSE(host->removeNode(first)) << "removed through the group: not in the scene";
    EXPECT_TRUE(host->removeNode(direct.get()));
    in.erase(direct.get());
    ASSERT_TRUE(holdsExactly(*host, in));

    // Emptied one at a time, then every node added again.
    std::vector<osg::Node*> left(in.begin(), in.end());
    std::shuffle(left.begin(), left.end(), random);
    for (osg::Node* node : left)
        ASSERT_TRUE(host->removeNode(node));
    EXPECT_EQ(0u, host->scene()->getNumChildren());
    for (auto& node : nodes)
        EXPECT_FALSE(host->removeNode(node.get()));
    in.clear();
    for (auto& node : nodes) {
        ASSERT_TRUE(host->addNode(node.get()));
        in.insert(node.get());
    }
    ASSERT_TRUE(holdsExactly(*host, in));
    host->removeAllNodes();
    EXPECT_EQ(0u, host->scene()->getNumChildren());
    EXPECT_TRUE(host->addNode(nodes[0].get())) << "after removeAllNodes, a node may come back";
    EXPECT_TRUE(holdsExactly(*host, {nodes[0].get()}));
}
