// Blending drawn by the scene host, for every kind: a colour of alpha 0.3 over a blue background
// shows the blend of the two once the feature blends, and stays opaque by default and after
// blending is switched off again (a label, whose glyphs osgText always draws blended, shows the
// blend either way); round points stay round beside blending and show the blend inside, each
// switch keeping the other's state.

#include <type_traits>

#include <string>

#include <osg/ref_ptr>

#include "feature_kinds.h"
#include "features/point3D.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"
#include "features/polyline3D.h"
#include "features/text.h"
#include "kind_suites.h"
#include "render_support.h"

using namespace velk_render_test;
using namespace zel::libvelkfeatures;

namespace {

const osg::Vec4 kBackground(0, 0, 1, 1);
const osg::Vec4 kTranslucentRed(1, 0, 0, 0.3f);
const osg::Vec4 kOpaqueRed(1, 0, 0, 1);
// 0.3 of red over 0.7 of blue.
const osg::Vec4 kBlend(0.3f, 0, 0.7f, 1);
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kCover = 21.0f; // pixels: a point or line much larger than its own edge

// Each kind drawn over the middle of the frame, at least 21 pixels wide there.
void cover(Point3D& p)
{
    p.setPosition(osg::Vec3(0, 0, 0));
    p.setPointSize(kCover);
}
void cover(PointSet3D& p)
{
    p.addPoint(osg::Vec3(0, 0, 0));
    p.setPointSize(kCover);
}
void cover(PointCloud3D& p)
{
    p.addPoint(osg::Vec3(0, 0, 0));
    p.setPointSize(kCover);
}
void cover(Polyline3D& p)
{
    p.addPoint(osg::Vec3(-5, 0, 0));
    p.addPoint(osg::Vec3(5, 0, 0));
    p.setLineWidth(kCover);
}
void cover(Text& t)
{
    // Two H of 51 pixels: stems some 6 pixels wide, hundreds of pixels of glyph inside.
    t.setFont(kFont);
    t.setText("HH");
    t.setCharacterSize(4.0f);
    t.setAlignment(osgText::Text::CENTER_CENTER);
    t.setPosition(osg::Vec3(0, 0, 0));
}

template <class T> class BlendRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = makeHost();
        ASSERT_TRUE(host);
        host->setBackground(kBackground);
        feature = new T;
        cover(*feature);
        feature->setColor(kTranslucentRed);
        host->addNode(feature.get());
    }

    /** The pixels of the frame near colour, after a frame is drawn. */
    int drawnNear(const osg::Vec4& colour)
    {
        host->render();
        return countInFrame(*host, toBytes(colour), kTolerance);
    }

    static constexpr int kTolerance = 6;
    // Fewer than a 7x7 square of the colour means the feature did not draw in it.
    static constexpr int kAtLeast = 49;
    SceneHost* host = nullptr;
    osg::ref_ptr<T> feature;
};
TYPED_TEST_SUITE(BlendRender, velktest::GtestTypes<velktest::FeatureKinds>, velktest::KindNames);

/** The colour that a feature of kind T in kTranslucentRed draws in while it does not blend:
 *  opaque red, alpha ignored, but for a label, whose glyphs osgText draws blended by their
 *  colour's alpha whatever the node's state. */
template <class T> osg::Vec4 unblended()
{
    return std::is_same<T, Text>::value ? kBlend : kOpaqueRed;
}

TYPED_TEST(BlendRender, DrawsAlphaOpaqueByDefault)
{
    EXPECT_FALSE(this->feature->getBlending());
    EXPECT_GE(this->drawnNear(unblended<TypeParam>()), this->kAtLeast)
        << "pixels of " << str(toBytes(unblended<TypeParam>()));
    if (!std::is_same<TypeParam, Text>::value) {
        EXPECT_EQ(countInFrame(*this->host, toBytes(kBlend), 2), 0) << "pixels of the blend";
    }
}

TYPED_TEST(BlendRender, BlendedShowsTheBackgroundThroughItsColourAndOpaqueOnceOffAgain)
{
    this->feature->setBlending(true);
    EXPECT_TRUE(this->feature->getBlending());
    const int blended = this->drawnNear(kBlend);
    EXPECT_GE(blended, this->kAtLeast) << "pixels of 0.3 red over 0.7 blue";
    EXPECT_EQ(countInFrame(*this->host, toBytes(kOpaqueRed), this->kTolerance), 0)
        << "pure red pixels: the alpha was ignored";

    this->feature->setBlending(false);
    EXPECT_FALSE(this->feature->getBlending());
    EXPECT_GE(this->drawnNear(unblended<TypeParam>()), blended)
        << "pixels of " << str(toBytes(unblended<TypeParam>())) << " once blending is off";
    if (!std::is_same<TypeParam, Text>::value) {
        EXPECT_EQ(countInFrame(*this->host, toBytes(kBlend), 2), 0) << "pixels of the blend";
    }
}

/** Round points, whose soft edge blends anyway: they stay round while the feature blends, and
 *  each switch turned off leaves the other one's state. */
template <class T> class RoundBlendRender : public BlendRender<T> {
protected:
    /** Whether the point at the origin draws as a disc: its centre of red, the corners of its
     *  square (9 pixels out along each axis, 12.7 along the diagonal, beyond the 10.5 of its
     * radius) the background's. */
    bool drawsRound()
    {
        this->host->render();
        const osg::Vec3d c = this->host->project(osg::Vec3d(0, 0, 0));
        const int x = int(c.x()), y = int(c.y());
        if (this->host->pixel(x, y).r() < 64) return false;
        for (int dx : {-9, 9})
            for (int dy : {-9, 9})
                if (!near(this->host->pixel(x + dx, y + dy), toBytes(kBackground), 2)) return false;
        return true;
    }
};
TYPED_TEST_SUITE(RoundBlendRender, velktest::GtestTypes<velktest::PointKinds>, velktest::KindNames);

TYPED_TEST(RoundBlendRender, RoundPointsStayRoundWhileBlendingAndEachSwitchKeepsTheOther)
{
    TypeParam& p = *this->feature;
    p.setRoundPoints(true);
    EXPECT_TRUE(this->drawsRound()) << "round, not blending";
    p.setBlending(true);
    EXPECT_TRUE(p.getRoundPoints());
    EXPECT_TRUE(this->drawsRound()) << "round and blending";
    // Inside its soft edge, the disc shows the blend.
    const osg::Vec3d c = this->host->project(osg::Vec3d(0, 0, 0));
    EXPECT_EQ(countNear(*this->host, int(c.x()), int(c.y()), 6, toBytes(kBlend), this->kTolerance),
              169)
        << "round and blending: the centre is " << str(this->host->pixel(int(c.x()), int(c.y())));

    p.setRoundPoints(false);
    EXPECT_TRUE(p.getBlending());
    EXPECT_GE(this->drawnNear(kBlend), this->kAtLeast) << "square and blending";
    EXPECT_FALSE(this->drawsRound()) << "square and blending";
    p.setRoundPoints(true);
    p.setBlending(false);
    EXPECT_TRUE(p.getRoundPoints());
    EXPECT_FALSE(p.getBlending());
    EXPECT_TRUE(this->drawsRound()) << "round again, not blending";
    p.setRoundPoints(false);
    EXPECT_GE(this->drawnNear(kOpaqueRed), this->kAtLeast) << "square, not blending";
}

} // namespace

namespace {

/** A label's backdrop: osgText draws it in its colour's red, green and blue and ignores its alpha,
 *  with or without blending, as the Javadoc of Text.setBackdropColor says. */
TEST(BlendRender, ALabelsBackdropColourDrawsOpaqueWhetherTheLabelBlendsOrNot)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    host->setBackground(kBackground);
    osg::ref_ptr<Text> label = new Text;
    cover(*label);
    label->setColor(kOpaqueRed);
    label->setBackdropType(osgText::Text::OUTLINE);
    label->setBackdropColor(osg::Vec4(0, 1, 0, 0.3f));
    host->addNode(label.get());
    for (bool blend : {false, true}) {
        label->setBlending(blend);
        host->render();
        EXPECT_GE(countInFrame(*host, toBytes(osg::Vec4(0, 1, 0, 1)), 6), 200)
            << "blending " << blend << ": pure green outline pixels";
    }
}

/** The transparent bin: a blended point in front, added to the scene first, shows an opaque point
 *  behind it that is added after it, as the host draws the opaque bin first; and two blended
 *  points blend back to front, whatever the scene order. */
TEST(BlendRender, ABlendedFeatureInFrontShowsWhatIsBehindItWhateverTheSceneOrder)
{
    auto host = makeHost();
    ASSERT_TRUE(host);
    host->setBackground(kBackground);
    auto point = [](float z, const osg::Vec4& colour, bool blend) {
        osg::ref_ptr<Point3D> p = new Point3D;
        cover(*p);
        p->setPosition(osg::Vec3(0, 0, z));
        p->setColor(colour);
        p->setBlending(blend);
        return p;
    };
    osg::ref_ptr<Point3D> front = point(1, kTranslucentRed, true);
    osg::ref_ptr<Point3D> behind = point(0, osg::Vec4(0, 1, 0, 1), false);
    host->addNode(front.get());
    host->addNode(behind.get());
    host->render();
    const osg::Vec3d c = host->project(osg::Vec3d(0, 0, 0));
    const osg::Vec4ub redOverGreen = toBytes(osg::Vec4(0.3f, 0.7f, 0, 1));
    EXPECT_EQ(countNear(*host, int(c.x()), int(c.y()), 3, redOverGreen, 6), 49)
        << "0.3 red over opaque green; the centre is " << str(host->pixel(int(c.x()), int(c.y())));

    // Behind the first, blended too, and after it in the scene.
    behind->setColor(osg::Vec4(0, 1, 0, 0.5f));
    behind->setBlending(true);
    host->render();
    // The bin draws back to front: 0.5 green over blue, then 0.3 red over that.
    const osg::Vec4ub both = toBytes(osg::Vec4(0.3f, 0.35f, 0.35f, 1));
    EXPECT_EQ(countNear(*host, int(c.x()), int(c.y()), 3, both, 8), 49)
        << "0.3 red over 0.5 green over blue; the centre is "
        << str(host->pixel(int(c.x()), int(c.y())));
}

} // namespace
