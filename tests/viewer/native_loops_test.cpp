// The frame loops of docs/native-hosts.md, included as the page shows them, each under its
// threading models in a real window, while another thread changes a feature all along inside
// FrameGate::Change: whether the viewer becomes done inside frame() (as Escape or the close
// button make it), from another thread, or by its window being destroyed under it, the loop ends,
// the viewer is destroyed, and the gate is free: changes go on and a new frame can be taken.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <osg/Camera>
#include <osg/Group>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Renderer>
#include <osgViewer/Viewer>
#include <velkfeatures/frameGate.h>
#include <velkfeatures/pointset3D.h>

#include <osgViewer/api/X11/GraphicsWindowX11> // Xlib's macros last

using zel::libvelkfeatures::FrameGate;
using zel::libvelkfeatures::PointSet3D;

namespace frame_loop {
void run(osg::ref_ptr<osgViewer::Viewer> viewer)
{
#include "frame_loop.inc"
}
} // namespace frame_loop

namespace draw_thread_loop {
#include "draw_thread_callbacks.inc"

void run(osg::ref_ptr<osgViewer::Viewer> viewer)
{
#include "draw_thread_loop.inc"
}
} // namespace draw_thread_loop

namespace {

using Model = osgViewer::ViewerBase::ThreadingModel;
// Each wait below gets this whole span for itself, so one case can take several times as long
// before it gives up.
constexpr auto kTimeout = std::chrono::seconds(120);

// name() uses the value as an index into its table of ends, so the order here and the order there
// must agree.
enum class End { InsideFrame, FromAnotherThread, WindowDestroyed };

/** Sets the viewer done inside frame(), in its event traversal, once frames have been drawn. */
class DoneAfter : public osgGA::GUIEventHandler {
public:
    explicit DoneAfter(std::atomic<bool>& now) : _now(now) {}
    // Runs on the thread that calls frame(). The viewer issues a FRAME event for each frame, so
    // the flag is noticed without any user input.
    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) override
    {
        if (event.getEventType() == osgGA::GUIEventAdapter::FRAME && _now.load())
            if (auto* view = dynamic_cast<osgViewer::View*>(actions.asView()))
                view->getViewerBase()->setDone(true);
        // Leaves the event unhandled, so that other handlers still see it.
        return false;
    }

private:
    std::atomic<bool>& _now;
};

/** Counts frames drawn. */
class Count : public osg::Camera::DrawCallback {
public:
    explicit Count(std::atomic<int>& frames) : _frames(frames) {}
    // May run on a draw thread while the test thread reads the count, hence the atomic. The
    // operator is const, yet can count because it holds a reference.
    void operator()(osg::RenderInfo&) const override { ++_frames; }

private:
    std::atomic<int>& _frames;
};

struct Case {
    Model model;
    End end;
};

// Both enum values serve as table indices: DrawThreadPerContext is 2 and WindowDestroyed is 2,
// which gives "DrawThreadPerContext_WindowDestroyed". gtest needs the names unique and made of
// letters, digits and underscores.
std::string name(const ::testing::TestParamInfo<Case>& info)
{
    static const char* models[] = {"SingleThreaded", "CullDrawThreadPerContext",
                                   "DrawThreadPerContext",
                                   "CullThreadPerCameraDrawThreadPerContext"};
    static const char* ends[] = {"DoneInsideFrame", "DoneFromAnotherThread", "WindowDestroyed"};
    return std::string(models[info.param.model]) + "_" + ends[int(info.param.end)];
}

class NativeLoops : public ::testing::TestWithParam<Case> {};

TEST_P(NativeLoops, EndCleanlyWithTheGateFree)
{
    const Case c = GetParam();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display (DISPLAY)";
    osg::ref_ptr<PointSet3D> set = new PointSet3D;
    set->addPoint(osg::Vec3(0.0f, 0.0f, 0.0f));
    set->addPoint(osg::Vec3(1.0f, 1.0f, 0.0f));
    // OSG then finishes drawing these objects before frame() returns, even where a draw thread
    // works on past it. The node and its drawable each carry a variance of their own, so both are
    // set.
    set->setDataVariance(osg::Object::DYNAMIC);
    set->getDrawable(0)->setDataVariance(osg::Object::DYNAMIC);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(set.get());

    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(c.model);
    viewer->setUpViewInWindow(20, 20, 160, 120);
    viewer->setSceneData(root.get());
    std::atomic<bool> doneNow{false};
    viewer->addEventHandler(new DoneAfter(doneNow));
    std::atomic<int> frames{0};
    viewer->getCamera()->setPostDrawCallback(new Count(frames));
    // Realized here rather than by the first frame(), because the window must exist for its id to
    // be read below.
    viewer->realize();
    ASSERT_TRUE(viewer->isRealized());
    // Holds no reference. It is used only to end a loop that nothing else has ended, while that
    // loop still keeps the viewer alive.
    osgViewer::Viewer* seen = viewer.get();
    osgViewer::ViewerBase::Windows windows;
    viewer->getWindows(windows);
    ASSERT_EQ(windows.size(), 1u);
    auto* x11 = dynamic_cast<osgViewer::GraphicsWindowX11*>(windows[0]);
    ASSERT_NE(x11, nullptr);
    const unsigned long windowId = x11->getWindow();

    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Held to the end of the pass, so the count rises only when the gate was obtained. It
            // is released on each pass, which gives a frame its chance to enter.
            FrameGate::Change change;
            // The first point moves along x in ten steps: pass 13 puts it at 0.3.
            const osg::Vec3 p(float(i % 10) / 10.0f, 0.0f, 0.0f);
            set->setPointPositions(0, &p, 1);
            ++changes;
        }
    });

    // In these two models drawing can go on after frame() has returned, so they take the loop with
    // the draw callbacks.
    const bool outlives = c.model == osgViewer::ViewerBase::DrawThreadPerContext ||
                          c.model == osgViewer::ViewerBase::CullThreadPerCameraDrawThreadPerContext;
    // A thread of its own lets the test time out on a loop that hangs. The viewer is captured by
    // value, before the test drops its own reference.
    std::future<void> loop = std::async(std::launch::async, [&, viewer]() mutable {
        if (outlives) {
            // The counter is not local to a case, so each case starts it again from zero.
            draw_thread_loop::drawn = 0;
            draw_thread_loop::run(viewer);
        } else {
            frame_loop::run(viewer);
        }
    });
    viewer = nullptr; // the loop's copy is the last: it destroys the viewer

    // Frames and changes interleave before the end.
    const auto until = std::chrono::steady_clock::now() + kTimeout;
    // Waits for five frames so that the end comes to a running loop and not to one still starting.
    while (frames.load() < 5 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(frames.load(), 5) << "the window drew no frames";
    switch (c.end) {
    case End::InsideFrame:
        // Only raises the flag: DoneAfter calls setDone at the next FRAME event, inside frame().
        doneNow = true;
        break;
    case End::FromAnotherThread:
        seen->setDone(true);
        break;
    case End::WindowDestroyed: {
        // Destroys the window through the X server from another process, with no call on the
        // viewer. A nonzero exit of the command fails the case.
        const std::string command = "xdotool windowclose " + std::to_string(windowId);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        break;
    }
    }
    if (loop.wait_for(kTimeout) != std::future_status::ready) {
        std::fprintf(stderr, "the loop did not end: the test cannot go on\n");
        // Returning would block for good, since the destructor of a future from std::async waits
        // for its thread. _Exit runs no destructors.
        std::_Exit(1);
    }
    loop.get();

    // The gate is free: changes go on, and a frame can be taken.
    const long after = changes.load();
    const auto again = std::chrono::steady_clock::now() + kTimeout;
    while (changes.load() < after + 100 && std::chrono::steady_clock::now() < again)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(changes.load(), after + 100) << "changes stopped after the loop ended";
    // Taken and released on another thread, so a held gate shows as a timeout. The changer is
    // still running, so the frame has to get in between its changes.
    std::future<void> frame = std::async(std::launch::async, [] { FrameGate::Frame f; });
    if (frame.wait_for(kTimeout) != std::future_status::ready) {
        std::fprintf(stderr, "no frame can be taken after the loop: the gate is held\n");
        std::_Exit(1);
    }
    stop = true;
    // The changer uses the test's locals by reference, so it must finish before they go out of
    // scope.
    changer.join();
}

// Four models with three ends each make twelve cases. A further model or end also needs its entry
// in the tables of name().
INSTANTIATE_TEST_SUITE_P(
    ModelsAndEnds, NativeLoops,
    ::testing::Values(
        Case{osgViewer::ViewerBase::SingleThreaded, End::InsideFrame},
        Case{osgViewer::ViewerBase::SingleThreaded, End::FromAnotherThread},
        Case{osgViewer::ViewerBase::SingleThreaded, End::WindowDestroyed},
        Case{osgViewer::ViewerBase::CullDrawThreadPerContext, End::InsideFrame},
        Case{osgViewer::ViewerBase::CullDrawThreadPerContext, End::FromAnotherThread},
        Case{osgViewer::ViewerBase::CullDrawThreadPerContext, End::WindowDestroyed},
        Case{osgViewer::ViewerBase::DrawThreadPerContext, End::InsideFrame},
        Case{osgViewer::ViewerBase::DrawThreadPerContext, End::FromAnotherThread},
        Case{osgViewer::ViewerBase::DrawThreadPerContext, End::WindowDestroyed},
        Case{osgViewer::ViewerBase::CullThreadPerCameraDrawThreadPerContext, End::InsideFrame},
        Case{osgViewer::ViewerBase::CullThreadPerCameraDrawThreadPerContext,
             End::FromAnotherThread},
        Case{osgViewer::ViewerBase::CullThreadPerCameraDrawThreadPerContext, End::WindowDestroyed}),
    name);

} // namespace
