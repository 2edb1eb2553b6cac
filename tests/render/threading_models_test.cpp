// A host holding the frame gate under each of osgViewer's threading models, with a real Viewer
// drawing offscreen into a pbuffer, while other threads change the features it draws as native
// code must: inside FrameGate::Change. Every draw must run with the gate held, and every frame
// read back must show one bulk call whole.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <osg/Camera>
#include <osg/GL>
#include <osg/Group>
#include <osg/Point>
#include <osg/StateSet>
#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <velkfeatures/frameGate.h>

#include "SceneHost.h"
#include <velkfeatures/pointset3D.h>

using zel::libvelkfeatures::FrameGate;
using zel::libvelkfeatures::PointSet3D;

namespace {

constexpr int kSize = 128;
constexpr int kRowPoints = 8;
constexpr int kFrames = 120;

/** kRowPoints points along a row at height y. */
std::vector<osg::Vec3> row(float y)
{
    std::vector<osg::Vec3> points;
    for (int i = 0; i < kRowPoints; ++i)
        points.emplace_back(-8.75f + 2.5f * i, y, 0.0f);
    return points;
}

/** What the final draw callback saw, over all frames. */
struct Seen {
    std::atomic<int> frames{0};
    std::atomic<int> ungated{0}; // draws that ran without a frame holding the gate
    std::atomic<int> torn{0};    // frames with part of a row
    std::atomic<int> showedA{0};
    std::string firstTear; // written by the draw thread before torn is raised
};

/** Reads the row pixels back after the draw, and under DrawThreadPerContext ends the frame. */
class FinalDraw : public osg::Camera::DrawCallback {
public:
    FinalDraw(Seen& seen, std::vector<osg::Vec3d> a, std::vector<osg::Vec3d> b, bool unlocks)
        : _seen(seen), _a(std::move(a)), _b(std::move(b)), _unlocks(unlocks)
    {
    }

    void operator()(osg::RenderInfo&) const override
    {
        if (!FrameGate::framePending()) ++_seen.ungated;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        int a = red(_a);
        int b = red(_b);
        if (!((a == kRowPoints && b == 0) || (a == 0 && b == kRowPoints))) {
            if (_seen.torn == 0)
                _seen.firstTear =
                    std::to_string(a) + " of row A, " + std::to_string(b) + " of row B";
            ++_seen.torn;
        }
        if (a > 0) ++_seen.showedA;
        ++_seen.frames;
        if (_unlocks) FrameGate::unlockFrame();
    }

private:
    static int red(const std::vector<osg::Vec3d>& pixels)
    {
        int n = 0;
        for (const osg::Vec3d& p : pixels) {
            unsigned char c[4] = {0, 0, 0, 0};
            glReadPixels(int(p.x()), int(p.y()), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
            n += c[0] > 200 && c[1] < 60 && c[2] < 60;
        }
        return n;
    }

    Seen& _seen;
    std::vector<osg::Vec3d> _a;
    std::vector<osg::Vec3d> _b;
    bool _unlocks;
};

/** Under DrawThreadPerContext the draw thread takes the frame over from the viewer's thread. */
class InitialDraw : public osg::Camera::DrawCallback {
public:
    void operator()(osg::RenderInfo&) const override { FrameGate::adopt(); }
};

struct Model {
    const char* name;
    osgViewer::ViewerBase::ThreadingModel model;
    bool drawOutlivesFrame; // the draw may still run when frame() returns
};

void PrintTo(const Model& m, std::ostream* os)
{
    *os << m.name;
}

class ThreadingModels : public ::testing::TestWithParam<Model> {};

TEST_P(ThreadingModels, HostHoldsTheGateForEveryDrawAndFramesShowCallsWhole)
{
    const Model m = GetParam();
    // The scene host's pbuffer, under a viewer of this test's own.
    osg::ref_ptr<osg::GraphicsContext> gc = zel::scenehost::SceneHost::makePbuffer(kSize, kSize);

    const std::vector<osg::Vec3> rowA = row(-4.0f);
    const std::vector<osg::Vec3> rowB = row(-8.0f);
    osg::ref_ptr<PointSet3D> rows = new PointSet3D;
    rows->setColor(osg::Vec4(1, 0, 0, 1));
    rows->setPoints(rowA.data(), kRowPoints);
    osg::ref_ptr<PointSet3D> busy = new PointSet3D;
    busy->setColor(osg::Vec4(0, 1, 0, 1));

    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(rows.get());
    root->addChild(busy.get());
    osg::StateSet* state = root->getOrCreateStateSet();
    state->setAttributeAndModes(new osg::Point(3.0f), osg::StateAttribute::ON);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(m.model);
    viewer->setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = viewer->getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(new osg::Viewport(0, 0, kSize, kSize));
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    camera->setClearColor(osg::Vec4(0, 0, 0, 1));
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setViewMatrix(
        osg::Matrixd::lookAt(osg::Vec3d(0, 0, 50), osg::Vec3d(), osg::Vec3d(0, 1, 0)));
    camera->setProjectionMatrix(osg::Matrixd::ortho(-10, 10, -10, 10, 1, 100));
    const osg::Matrixd toWindow = camera->getViewMatrix() * camera->getProjectionMatrix() *
                                  camera->getViewport()->computeWindowMatrix();
    auto pixels = [&](const std::vector<osg::Vec3>& points) {
        std::vector<osg::Vec3d> out;
        for (const osg::Vec3& p : points)
            out.push_back(osg::Vec3d(p) * toWindow);
        return out;
    };
    Seen seen;
    if (m.drawOutlivesFrame) camera->setInitialDrawCallback(new InitialDraw);
    camera->setFinalDrawCallback(
        new FinalDraw(seen, pixels(rowA), pixels(rowB), m.drawOutlivesFrame));
    viewer->setSceneData(root.get());
    viewer->realize();
    ASSERT_TRUE(viewer->isRealized());
    ASSERT_EQ(viewer->getThreadingModel(), m.model);

    // Native code changing what the viewer draws: one thread swaps the rows by one bulk call,
    // another grows and shrinks a set, so that its arrays are reallocated.
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) {
            FrameGate::Change change;
            const std::vector<osg::Vec3>& next = i % 2 == 0 ? rowB : rowA;
            rows->setPoints(next.data(), kRowPoints);
            ++changes;
        }
    });
    std::thread grower([&] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(-10.0f, 10.0f), y(2.0f, 10.0f);
        std::vector<osg::Vec3> more(300);
        while (!stop) {
            for (osg::Vec3& p : more)
                p.set(x(random), y(random), 0.0f);
            FrameGate::Change change;
            busy->addPoints(more.data(), unsigned(random() % more.size()) + 1);
            if (busy->getNumPoints() > 2000) busy->removePoints(0, busy->getNumPoints() - 10);
            busy->setColor(osg::Vec4(0, 1, float(random() % 2), 1));
            ++changes;
        }
    });

    // Each frame comes after changes of its own, however the threads are scheduled; a change
    // held off by a frame goes before the next, so each wait ends.
    long landed = changes;
    bool changed = true;
    for (int i = 0; i < kFrames && changed; ++i) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (changes == landed && (changed = std::chrono::steady_clock::now() < deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        landed = changes;
        if (m.drawOutlivesFrame) {
            // From the frame's start until the final draw callback of its camera ends it.
            FrameGate::lockFrame();
            viewer->frame();
        } else {
            FrameGate::Frame frame;
            viewer->frame();
        }
    }
    if (m.drawOutlivesFrame) {
        // Waits for the last draw to end the last frame.
        FrameGate::Frame last;
    }
    stop = true;
    swapper.join();
    grower.join();
    viewer->stopThreading();

    ASSERT_TRUE(changed) << m.name << ": no change landed in 60 s between two frames";
    EXPECT_EQ(seen.frames, kFrames) << m.name << ": frames drawn";
    EXPECT_EQ(seen.ungated, 0) << m.name << ": draws without the gate held";
    EXPECT_EQ(seen.torn, 0) << m.name << ": frames that showed part of a row, the first "
                            << seen.firstTear;
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ThreadingModels,
    ::testing::Values(
        Model{"SingleThreaded", osgViewer::ViewerBase::SingleThreaded, false},
        Model{"CullDrawThreadPerContext", osgViewer::ViewerBase::CullDrawThreadPerContext, false},
        Model{"DrawThreadPerContext", osgViewer::ViewerBase::DrawThreadPerContext, true},
        Model{"CullThreadPerCameraDrawThreadPerContext",
              osgViewer::ViewerBase::CullThreadPerCameraDrawThreadPerContext, true}),
    [](const ::testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

} // namespace
