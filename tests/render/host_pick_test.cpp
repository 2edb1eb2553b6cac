// Picks by the scene host: every kind answers through its own query (Feature::pickRay), the
// nearest of the features and of other nodes wins, and a large cloud is picked through its index.

#include <string>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ref_ptr>

#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "features/text.h"
#include "render_support.h"

using namespace velk_render_test;
using zel::libvelkfeatures::Feature;
using zel::libvelkfeatures::PickResult;
using zel::libvelkfeatures::Point3D;
using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;
using zel::libvelkfeatures::Polyline3D;
using zel::libvelkfeatures::Text;
using zel::scenehost::Pick;

namespace {

/** What the host picks at the pixel where world point at is drawn, off pixels right and down. */
Pick pickAt(SceneHost& host, const osg::Vec3d& at, int off = 0)
{
    const osg::Vec3d window = host.project(at);
    return host.pick(int(window.x()) + off, kSize - 1 - int(window.y()) + off);
}

/** A cloud that counts the picks it is asked and answers them as a cloud does, or, when told,
 *  with an answer of its own that no intersector could find. */
class AskedCloud : public PointCloud3D {
public:
    bool pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                 PickResult& result) const override
    {
        ++asked;
        if (answer < 0) return PointCloud3D::pickRay(origin, direction, tolerance, result);
        result.index = answer;
        result.point = origin + direction * 10.0f;
        return true;
    }

    mutable int asked = 0;
    int answer = -1;
};

/** A node that is no feature: a quad of two triangles, in the plane z. */
osg::ref_ptr<osg::Geode> quad(float x0, float y0, float x1, float y1, float z)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back(osg::Vec3(x0, y0, z));
    corners->push_back(osg::Vec3(x1, y0, z));
    corners->push_back(osg::Vec3(x1, y1, z));
    corners->push_back(osg::Vec3(x0, y1, z));
    geometry->setVertexArray(corners.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

} // namespace

TEST(HostPick, EveryKindIsPickedThroughItsOwnQuery)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    osg::ref_ptr<Point3D> point = new Point3D;
    point->setPosition(osg::Vec3(-7, 7, 0));
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    const std::vector<osg::Vec3> setPoints = {{-7, -2, 0}, {-5, -2, 0}, {-3, -2, 0}};
    set->addPoints(setPoints.data(), unsigned(setPoints.size()));
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    // Two points on one ray: the nearer the eye is the one picked.
    const std::vector<osg::Vec3> cloudPoints = {{4, -2, -5}, {4, -2, 0}, {6, 2, 0}};
    cloud->addPoints(cloudPoints.data(), unsigned(cloudPoints.size()));
    osg::ref_ptr<Polyline3D> line = new Polyline3D;
    const std::vector<osg::Vec3> linePoints = {{-8, -7, 0}, {0, -7, 0}, {8, -7, 0}};
    line->addPoints(linePoints.data(), unsigned(linePoints.size()));
    osg::ref_ptr<Text> label = new Text;
    label->setText("HH");
    label->setCharacterSize(2.0f);
    label->setAlignment(osgText::Text::CENTER_CENTER);
    label->setPosition(osg::Vec3(3, 6, 0));
    for (Feature* f :
         std::vector<Feature*>{point.get(), set.get(), cloud.get(), line.get(), label.get()})
        ASSERT_TRUE(host->addNode(f));
    host->render();

    struct Case {
        const char* what;
        osg::Vec3d at;
        int off;
        Feature* feature;
        int index;
    };
    const Case cases[] = {
        {"the point", {-7, 7, 0}, 0, point.get(), -1},
        {"the point, 3 pixels off", {-7, 7, 0}, 3, point.get(), -1},
        {"a point of the set", {-5, -2, 0}, 0, set.get(), 1},
        {"the set's last point, off", {-3, -2, 0}, 3, set.get(), 2},
        {"the cloud's point in front", {4, -2, 0}, 0, cloud.get(), 1},
        {"the cloud's point, off", {6, 2, 0}, -3, cloud.get(), 2},
        {"a vertex of the line", {0, -7, 0}, 0, line.get(), 1},
        {"the line between vertices", {4.3, -7, 0}, 0, line.get(), -1},
        {"the line, off", {-4.3, -7, 0}, 2, line.get(), -1},
        {"the label's middle", {3, 6, 0}, 0, label.get(), -1},
    };
    for (const Case& c : cases) {
        const Pick pick = pickAt(*host, c.at, c.off);
        EXPECT_EQ(c.feature, pick.node) << c.what;
        EXPECT_EQ(c.index, pick.index) << c.what;
    }
    EXPECT_EQ(nullptr, pickAt(*host, osg::Vec3d(0, 2, 0)).node) << "nothing is drawn there";
    EXPECT_EQ(nullptr, pickAt(*host, osg::Vec3d(-3, 7, 0)).node) << "nothing is drawn there";
}

TEST(HostPick, TheHostTakesTheFeaturesAnswerAndTheNearestOfFeaturesAndOtherNodes)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    // A large cloud: its answer comes from its query alone, asked once a pick.
    osg::ref_ptr<AskedCloud> cloud = new AskedCloud;
    std::vector<osg::Vec3> points;
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j)
            points.emplace_back(-9.0f + 0.06f * i, -9.0f + 0.06f * j, 0.0f);
    cloud->addPoints(points.data(), unsigned(points.size()));
    ASSERT_TRUE(host->addNode(cloud.get()));
    host->render();
    const osg::Vec3 target = points[150 * 300 + 77];
    const Pick found = pickAt(*host, osg::Vec3d(target));
    EXPECT_EQ(cloud.get(), found.node);
    ASSERT_GE(found.index, 0);
    EXPECT_LT((points[std::size_t(found.index)] - target).length(), 0.1f)
        << "picked point " << found.index;
    EXPECT_EQ(1, cloud->asked);

    // An answer that only the feature gives: where no point is drawn, inside its bound.
    cloud->answer = 12345;
    const Pick told = pickAt(*host, osg::Vec3d(-8.99, 8.5, 0), 0);
    EXPECT_EQ(cloud.get(), told.node);
    EXPECT_EQ(12345, told.index);
    cloud->answer = -1;

    // A node that is no feature, in front of the cloud, is found by the intersector, and wins;
    // behind the cloud, the cloud wins.
    osg::ref_ptr<osg::Geode> front = quad(-9.5f, -9.5f, -6.0f, -6.0f, 5.0f);
    osg::ref_ptr<osg::Geode> behind = quad(6.0f, 6.0f, 9.5f, 9.5f, -5.0f);
    ASSERT_TRUE(host->addNode(front.get()));
    ASSERT_TRUE(host->addNode(behind.get()));
    host->render();
    EXPECT_EQ(front.get(), pickAt(*host, osg::Vec3d(-8, -8, 0)).node);
    EXPECT_EQ(cloud.get(), pickAt(*host, osg::Vec3d(8, 8, 0)).node);
    EXPECT_EQ(behind.get(), pickAt(*host, osg::Vec3d(9.3, 9.3, 0)).node) << "beyond the cloud";
}
