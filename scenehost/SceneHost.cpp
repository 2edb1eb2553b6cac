#include "SceneHost.h"
#include "displayLoss.h"
#include "windowPresenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <osg/Drawable>
#include <osg/GL>
#include <osg/Geode>
#include <osg/GraphicsContext>
#include <osg/Light>
#include <osg/NodeVisitor>
#include <osg/StateSet>
#include <osg/Viewport>
#include <osgDB/WriteFile>
#include <osgGA/GUIEventHandler>
#include <osgGA/TrackballManipulator>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/PolytopeIntersector>
#include <osgViewer/GraphicsWindow>
#include <velkfeatures/Feature.h>
#include <velkfeatures/frameGate.h>
#include <velkfeatures/serializers.h>

namespace zel {
namespace scenehost {

using libvelkfeatures::FrameGate;

namespace {

/** Marks every node and drawable it visits DYNAMIC, so that a viewer drawing on a thread of its
 *  own waits for them before frame() returns instead of drawing them while they change. */
class MarkDynamic : public osg::NodeVisitor {
public:
    MarkDynamic() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}

    void apply(osg::Node& node) override
    {
        node.setDataVariance(osg::Object::DYNAMIC);
        traverse(node);
    }

    void apply(osg::Drawable& drawable) override { drawable.setDataVariance(osg::Object::DYNAMIC); }
};

} // namespace

/** Runs after the scene is drawn, on the thread and with the context of the draw: reads the frame
 *  back into the host's image, or only waits for the draw to finish. */
class SceneHost::ReadBack : public osg::Camera::DrawCallback {
public:
    ReadBack(osg::Image* image, int width, int height, double* readSeconds)
        : _image(image), _readSeconds(readSeconds), _width(width), _height(height)
    {
    }

    void operator()(osg::RenderInfo&) const override
    {
        glFinish();
        if (read) {
            // Timed on its own, the draw finished: what reading a frame back costs.
            std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            _image->readPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE);
            *_readSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }

    bool read = false;

private:
    osg::Image* _image;
    double* _readSeconds;
    int _width;
    int _height;
};

namespace {

/** Holds a reference to object for the rest of the process: what belongs to an X server that
 *  went away is never released, as releasing it would be a request of that server. */
void keepForever(osg::Referenced* object)
{
    static std::mutex mutex;
    static auto* kept = new std::vector<osg::ref_ptr<osg::Referenced>>; // never destroyed
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(object);
}

/** How far from the pixel, in pixels, a pick looks for what is drawn. */
constexpr double kPickPixels = 4.0;

/** The shortest time between two frames of a window: at most 60 a second. */
constexpr std::chrono::microseconds kFramePeriod(16667);

/** The feature on a node path: its deepest node that is a Feature, else its deepest node. */
osg::Node* featureOn(const osg::NodePath& path)
{
    for (auto node = path.rbegin(); node != path.rend(); ++node)
        if (dynamic_cast<libvelkfeatures::Feature*>(*node)) return *node;
    return path.empty() ? nullptr : path.back();
}

/** Runs a polytope intersector over the nodes that are not features, and lists the features
 *  whose bound meets the polytope, with the matrix from each to the world, for their own
 *  queries: the intersector would test every vertex of a feature. */
class FeaturesAside : public osgUtil::IntersectionVisitor {
public:
    struct Met {
        libvelkfeatures::Feature* feature;
        osg::Matrixd toWorld;
    };

    explicit FeaturesAside(osgUtil::Intersector* intersector)
        : osgUtil::IntersectionVisitor(intersector)
    {
    }

    void apply(osg::Geode& geode) override
    {
        auto* feature = dynamic_cast<libvelkfeatures::Feature*>(&geode);
        if (!feature) {
            osgUtil::IntersectionVisitor::apply(geode);
            return;
        }
        if (!enter(geode)) return;
        leave();
        const osg::RefMatrix* model = getModelMatrix();
        met.push_back({feature, model ? osg::Matrixd(*model) : osg::Matrixd::identity()});
    }

    std::vector<Met> met;
};

/** What camera draws at window point (wx, wy), counted from the bottom left: the nearest of what
 *  the features' own queries find within kPickPixels of the pixel and what the intersector finds
 *  in that square on other nodes. */
Pick pickThrough(osg::Camera& camera, double wx, double wy)
{
    osg::ref_ptr<osgUtil::PolytopeIntersector> picker =
        new osgUtil::PolytopeIntersector(osgUtil::Intersector::WINDOW, wx - kPickPixels,
                                         wy - kPickPixels, wx + kPickPixels, wy + kPickPixels);
    FeaturesAside visitor(picker.get());
    camera.accept(visitor);
    const osg::Matrixd worldToWindow = camera.getViewMatrix() * camera.getProjectionMatrix() *
                                       camera.getViewport()->computeWindowMatrix();
    Pick pick;
    double nearestDepth = HUGE_VAL;
    if (picker->containsIntersections()) {
        const osgUtil::PolytopeIntersector::Intersection hit = picker->getFirstIntersection();
        const osg::Matrixd toWorld = hit.matrix.valid() ? *hit.matrix : osg::Matrixd::identity();
        pick.node = featureOn(hit.nodePath);
        nearestDepth = (osg::Vec3d(hit.localIntersectionPoint) * toWorld * worldToWindow).z();
    }
    for (const FeaturesAside::Met& met : visitor.met) {
        // The pixel's ray in the feature's own coordinates, and how far from it a point may lie:
        // as far as the corner of the square kPickPixels across and up, at the depth of the far
        // side of the feature's bound, where the square is widest.
        const osg::Matrixd toWindow = met.toWorld * worldToWindow;
        const osg::Matrixd fromWindow = osg::Matrixd::inverse(toWindow);
        const osg::BoundingSphere& bound = met.feature->getBound();
        const osg::Vec3d centre = osg::Vec3d(bound.center()) * toWindow;
        const osg::Vec3d nearPoint = osg::Vec3d(wx, wy, 0.0) * fromWindow;
        const osg::Vec3d farPoint = osg::Vec3d(wx, wy, 1.0) * fromWindow;
        const osg::Vec3d direction = farPoint - nearPoint;
        if (!(direction.length2() > 0.0)) continue;
        const osg::Vec3d back =
            osg::Vec3d(bound.center()) + direction * (bound.radius() / direction.length());
        const double depth = std::min(1.0, std::max((back * toWindow).z(), centre.z()));
        const osg::Vec3d at = osg::Vec3d(wx, wy, depth) * fromWindow;
        const osg::Vec3d aside = osg::Vec3d(wx + kPickPixels, wy + kPickPixels, depth) * fromWindow;
        const float reach = float((aside - at).length());
        const osg::Vec3 origin(nearPoint), along(direction);
        if (!std::isfinite(reach) || !(osg::Vec3(along).length2() > 0.0f)) continue;
        libvelkfeatures::PickResult found;
        if (!met.feature->pickRay(origin, along, reach, found)) continue;
        const double z = (osg::Vec3d(found.point) * toWindow).z();
        if (z < nearestDepth) {
            nearestDepth = z;
            pick.node = met.feature;
            pick.index = found.index;
        }
    }
    return pick;
}

/** Makes the manipulator's home the view that frames the bound of the camera's scene, looking
 *  down -z with +y up, as the offscreen frames do. */
void frameHome(osgGA::CameraManipulator& manipulator, const osg::Camera& camera)
{
    osg::BoundingSphere bound;
    for (unsigned int i = 0; i < camera.getNumChildren(); ++i)
        bound.expandBy(camera.getChild(i)->getBound());
    osg::Vec3d center(0.0, 0.0, 0.0);
    double radius = 1.0;
    if (bound.valid() && bound.radius() > 0.0f) {
        center = bound.center();
        radius = bound.radius();
    }
    double fovy = 30.0, aspect = 1.0, zNear = 1.0, zFar = 1.0;
    camera.getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);
    const double halfFovy = osg::DegreesToRadians(fovy) / 2.0;
    const double halfFov = std::min(halfFovy, std::atan(std::tan(halfFovy) * aspect));
    const double distance = 1.1 * radius / std::sin(halfFov);
    manipulator.setAutoComputeHomePosition(false);
    manipulator.setHomePosition(center + osg::Vec3d(0.0, 0.0, distance), center,
                                osg::Vec3d(0.0, 1.0, 0.0));
}

} // namespace

/** A window on the scene and what its thread shares with the others: the clicks it saw, the
 *  frame someone waits to read back, whether it is asked to close. */
class SceneHost::Window {
public:
    /** Reads a frame back for captureWindow() and, when the draw outlives frame(), ends the
     *  frame that the window's thread locked. */
    class FinalDraw : public osg::Camera::DrawCallback {
    public:
        explicit FinalDraw(Window& window) : _window(window) {}
        void operator()(osg::RenderInfo& info) const override { _window.drawn(info); }

    private:
        Window& _window;
    };

    /** The window's viewer, whose own waits for its draw threads can be let go. */
    class Viewer : public osgViewer::Viewer {
    public:
        /** Lets the window's thread go on from the waits of frame() for a draw thread that has
         *  stopped for good. */
        void releaseDrawWaits()
        {
            if (_endDynamicDrawBlock.valid()) _endDynamicDrawBlock->release();
            if (_endRenderingDispatchBarrier.valid()) _endRenderingDispatchBarrier->release();
        }
    };

    /** On a draw thread of the viewer's own: makes it the holder of the frame when the draw
     *  outlives frame(), so that the viewer's thread, locking the next one, waits for this draw
     *  like any other; and makes it a thread that stops for good when the X server goes away
     *  under its draw, ending the frame it holds and letting the window's thread go on to see
     *  the loss. */
    class InitialDraw : public osg::Camera::DrawCallback {
    public:
        InitialDraw(Window& window, Viewer& viewer) : _window(window), _viewer(viewer) {}
        void operator()(osg::RenderInfo&) const override
        {
            if (_window.outlives) FrameGate::adopt();
            if (!_parks) {
                // The window and its viewer are kept for good once their server went away.
                Window& window = _window;
                Viewer& viewer = _viewer;
                DisplayLoss::parkOnLoss([&window, &viewer] {
                    if (window.outlives) window.endHeldFrame();
                    viewer.releaseDrawWaits();
                });
                _parks = true;
            }
        }

    private:
        Window& _window;
        Viewer& _viewer;
        mutable bool _parks = false; // only ever the one draw thread's
    };

    /** Clicks, the key that frames the scene, and the window's close. */
    class Input : public osgGA::GUIEventHandler {
    public:
        explicit Input(Window& window) : _window(window) {}

        bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& actions) override
        {
            using Event = osgGA::GUIEventAdapter;
            switch (event.getEventType()) {
            case Event::PUSH:
                if (event.getButton() == Event::LEFT_MOUSE_BUTTON) {
                    _pushed = true;
                    _pushX = event.getX();
                    _pushY = event.getY();
                }
                return false;
            case Event::RELEASE:
                if (event.getButton() == Event::LEFT_MOUSE_BUTTON && _pushed &&
                    std::abs(event.getX() - _pushX) <= 2.0f &&
                    std::abs(event.getY() - _pushY) <= 2.0f)
                    _window.clicked(event);
                _pushed = false;
                return false;
            case Event::KEYDOWN:
                if (event.getKey() == 'f' || event.getKey() == Event::KEY_Space) {
                    if (osgGA::CameraManipulator* m = _window.viewer->getCameraManipulator()) {
                        frameHome(*m, *_window.viewer->getCamera());
                        m->home(event, actions);
                    }
                    return true;
                }
                return false;
            case Event::CLOSE_WINDOW:
            case Event::QUIT_APPLICATION:
                _window.viewer->setDone(true);
                return true;
            default:
                return false;
            }
        }

    private:
        Window& _window;
        bool _pushed = false;
        float _pushX = 0.0f;
        float _pushY = 0.0f;
    };

    /** Closes the X window without making its OpenGL context current, which it never was: the
     *  window may be gone already, destroyed by another X client, and a context made current on
     *  a drawable that is gone is what this window is kept from. */
    static void close(osgViewer::GraphicsWindow& shown)
    {
        if (osg::State* state = shown.getState()) {
            const unsigned int id = state->getContextID();
            shown.setState(nullptr);
            osg::GraphicsContext::decrementContextIDUsageCount(id);
        }
        shown.close();
    }

    /** Whether the draw runs on a thread of its own and may outlive frame(). */
    static bool drawOutlivesFrame(osgViewer::ViewerBase::ThreadingModel model)
    {
        return model == osgViewer::ViewerBase::DrawThreadPerContext ||
               model == osgViewer::ViewerBase::CullThreadPerCameraDrawThreadPerContext;
    }

    void clicked(const osgGA::GUIEventAdapter& event)
    {
        // Normalised coordinates follow the event's own y orientation; the window's pixels
        // count from the top left.
        const double x = (event.getXnormalized() + 1.0) / 2.0 * event.getWindowWidth();
        const double up = (event.getYnormalized() + 1.0) / 2.0 * event.getWindowHeight();
        std::lock_guard<std::mutex> lock(mutex);
        clicks.emplace_back(int(std::floor(x)), int(std::floor(event.getWindowHeight() - up)));
    }

    /** On the thread that draws, the frame drawn into the offscreen buffer: read back, put into
     *  the window, and copied for a captureWindow() that waits for it. */
    void drawn(osg::RenderInfo& info)
    {
        const osg::Viewport* viewport = info.getCurrentCamera()->getViewport();
        const int w = int(viewport->width()), h = int(viewport->height());
        bottomUp.resize(std::size_t(w) * h);
        topDown.resize(bottomUp.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(int(viewport->x()), int(viewport->y()), w, h, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
        for (int row = 0; row < h; ++row)
            std::copy_n(bottomUp.data() + std::size_t(h - 1 - row) * w, w,
                        topDown.data() + std::size_t(row) * w);
        if (presenter->connectedToServer()) presenter->present(topDown.data(), w, h);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (captureWanted) {
                captured.width = w;
                captured.height = h;
                captured.argb = topDown;
                captured.view = info.getState()->getInitialViewMatrix();
                captured.projection = info.getCurrentCamera()->getProjectionMatrix();
                captureWanted = false;
                ++captures;
                changed.notify_all();
            }
        }
        if (outlives) endHeldFrame();
    }

    /** Ends the frame that the window's thread locked and that no draw has ended yet, once
     *  however many threads ask: the draw that ends it, closeWindow() for a frame that drew
     *  nothing, a draw thread that stops for good. */
    void endHeldFrame()
    {
        long ended = unlocked.load();
        while (ended < locked.load()) {
            if (unlocked.compare_exchange_weak(ended, ended + 1)) {
                FrameGate::unlockFrame();
                return;
            }
        }
    }

    /** Follows the X window's size: the camera draws as many pixels as the window has, up to
     *  the offscreen buffer's size. On the window's thread, between frames. */
    void followWindowSize()
    {
        const osg::GraphicsContext::Traits* shown = window->getTraits();
        const osg::GraphicsContext::Traits* drawn =
            viewer->getCamera()->getGraphicsContext()->getTraits();
        const int w = std::max(1, std::min(shown->width, drawn->width));
        const int h = std::max(1, std::min(shown->height, drawn->height));
        osg::Camera* camera = viewer->getCamera();
        const osg::Viewport* viewport = camera->getViewport();
        if (int(viewport->width()) == w && int(viewport->height()) == h) return;
        // A new viewport, not the old one changed: a draw still running keeps the one it began
        // with.
        camera->setViewport(new osg::Viewport(0, 0, w, h));
        double fovy, aspect, zNear, zFar;
        if (camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar))
            camera->setProjectionMatrixAsPerspective(fovy, double(w) / h, zNear, zFar);
    }

    osg::ref_ptr<osgViewer::Viewer> viewer;
    /** The X window: its events drive the viewer, and its pixels are only ever put there by the
     *  presenter; no OpenGL call draws into it. The viewer draws into an offscreen buffer. */
    osg::ref_ptr<osgViewer::GraphicsWindow> window;
    std::unique_ptr<WindowPresenter> presenter;
    std::vector<std::uint32_t> bottomUp; // the frame as OpenGL reads it, on the drawing thread
    std::vector<std::uint32_t> topDown;  // and as the window and captures hold it
    bool outlives = false;
    std::atomic<bool> closeRequested{false};
    bool lost = false;             // its X server went away: nothing of it may make a request again
    std::atomic<long> locked{0};   // frames the window's thread locked (draw outlives frame())
    std::atomic<long> unlocked{0}; // frames that their draw unlocked
    std::chrono::steady_clock::time_point lastFrame;

    std::mutex mutex; // guards what follows
    std::condition_variable changed;
    std::vector<std::pair<int, int>> clicks;
    bool captureWanted = false;
    long captures = 0;
    bool ended = false;
    WindowFrame captured;
};

namespace {
// The X display that DISPLAY names. Unset or empty, it names none: OpenSceneGraph would take :0,
// whichever X server answers there, so the host refuses instead.
std::string displayVariable()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        throw std::runtime_error(
            std::string("SceneHost: DISPLAY is ") + (display ? "empty" : "not set") +
            ", so no X display is named; set DISPLAY to an X server with GLX (DISPLAY=:0 for the "
            "first local one), or run the program under xvfb-run");
    return display;
}
} // namespace

osg::ref_ptr<osg::GraphicsContext> SceneHost::makePbuffer(int width, int height)
{
    const std::string display = displayVariable();
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = width;
    traits->height = height;
    // No alpha channel: on a 24-bit X screen (Xvfb's), a pbuffer with alpha gets a 32-bit visual
    // whose frames Mesa's software driver copies with a GC of the screen's depth, and the X server
    // answers each copy with BadMatch. The frames read back are opaque either way.
    traits->red = traits->green = traits->blue = 8;
    traits->alpha = 0;
    traits->depth = 24;
    traits->samples = 0;
    traits->sampleBuffers = 0;
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    traits->windowDecoration = false;
    traits->sharedContext = nullptr;

    osg::ref_ptr<osg::GraphicsContext> gc =
        osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!gc.valid() || !gc->valid())
        throw std::runtime_error("SceneHost: cannot create a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " OpenGL pbuffer context on DISPLAY=\"" +
                                 display +
                                 "\"; rendering needs an X server with GLX there (set DISPLAY to "
                                 "one, or run the program under xvfb-run)");
    return gc;
}

SceneHost::SceneHost(int width, int height) : _width(width), _height(height)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("SceneHost: the frame size must be positive");

    // Before any scene is written or read: labels beyond Latin-1 keep their text in the files.
    zel::libvelkfeatures::installSerializers();

    _root = new osg::Group;
    _root->setName("SceneHost root");
    _scene = new osg::Group;
    _scene->setName("SceneHost scene");
    _root->addChild(_scene.get());

    setLighting(false);

    _image = new osg::Image;
    _readBack = new ReadBack(_image.get(), width, height, &_lastReadSeconds);

    osg::ref_ptr<osg::GraphicsContext> gc = makePbuffer(width, height);
    _loss.reset(new DisplayLoss(displayName(*gc)));
    _loss->watch(*gc);
    _viewer = new osgViewer::Viewer;
    // Draw on the caller's thread, finished before frame() returns: see the class comment.
    _viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    _viewer->setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = _viewer->getCamera();
    camera->setGraphicsContext(gc.get());
    camera->setViewport(new osg::Viewport(0, 0, width, height));
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    camera->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    camera->setFinalDrawCallback(_readBack.get());
    // A point draws at the host's point size however small its bound (a Point3D's is 0.2 units),
    // so small-feature culling would drop points that are plainly visible from afar.
    camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    _viewer->setSceneData(_root.get());
    frameScene();
    _viewer->realize();
    if (!_viewer->isRealized()) throw std::runtime_error("SceneHost: the viewer did not realize");
}

SceneHost::~SceneHost()
{
    if (_loss->lost()) {
        // Releasing the context would be a request of the lost server; its exit handlers keep
        // pointing at the watch.
        keepForever(_viewer.get());
        static_cast<void>(_loss.release());
        return;
    }
    // The viewer goes first, releasing its context while the scene's GL objects are still known;
    // that release walks the features' GL objects, which their setters mark, so it is a frame.
    FrameGate::Frame frame;
    _viewer = nullptr;
}

void SceneHost::requireDisplay()
{
    osg::GraphicsContext* context = _viewer->getCamera()->getGraphicsContext();
    if (!_loss->lost() && connected(*context)) return;
    _loss->markLost();
    throw DisplayLost(_loss->display());
}

long SceneHost::placeOf(osg::Node* node)
{
    auto place = _places.find(node);
    const unsigned count = _scene->getNumChildren();
    // A group changed directly shows as a count that differs, or a node not where it was put.
    if (_places.size() != count ||
        (place != _places.end() &&
         (place->second >= count || _scene->getChild(place->second) != node))) {
        _places.clear();
        for (unsigned i = 0; i < count; ++i)
            _places.emplace(_scene->getChild(i), i);
        place = _places.find(node);
    }
    return place == _places.end() ? -1 : long(place->second);
}

bool SceneHost::addNode(osg::Node* node)
{
    // A change of the scene, like a feature's: never while a frame draws it.
    FrameGate::Change change;
    std::lock_guard<std::mutex> lock(_sceneMutex);
    if (!node || placeOf(node) >= 0) return false;
    MarkDynamic mark;
    node->accept(mark);
    _places.emplace(node, _scene->getNumChildren());
    try {
        if (_scene->addChild(node)) return true;
    } catch (...) {
        _places.erase(node);
        throw;
    }
    _places.erase(node);
    return false;
}

bool SceneHost::removeNode(osg::Node* node)
{
    FrameGate::Change change;
    std::lock_guard<std::mutex> lock(_sceneMutex);
    const long place = node ? placeOf(node) : -1;
    if (place < 0) return false;
    // The last child takes the removed one's place, so that no child moves but that one: a
    // vector's erase would move every later child, and a search find the node first.
    const unsigned last = _scene->getNumChildren() - 1;
    _places.erase(node);
    if (unsigned(place) != last) {
        osg::Node* moved = _scene->getChild(last);
        _scene->setChild(unsigned(place), moved);
        _places[moved] = unsigned(place);
    }
    return _scene->removeChildren(last, 1);
}

void SceneHost::removeAllNodes()
{
    FrameGate::Change change;
    std::lock_guard<std::mutex> lock(_sceneMutex);
    _scene->removeChildren(0, _scene->getNumChildren());
    _places.clear();
}

void SceneHost::setPointSize(float pixels)
{
    // The root's state is drawn by a window's frames too: a change like a feature's.
    FrameGate::Change change;
    const float size = std::max(1.0f, pixels);
    if (_point.valid()) {
        _point->setSize(size);
        return;
    }
    // The attribute alone: setAttributeAndModes would turn GL_POINT_SMOOTH on with it, and every
    // point would draw as a blurred disc larger than its size.
    _point = new osg::Point(size);
    _root->getOrCreateStateSet()->setAttribute(_point.get(), osg::StateAttribute::ON);
}

float SceneHost::getPointSize() const
{
    return _point.valid() ? _point->getSize() : 1.0f;
}

void SceneHost::setLighting(bool on)
{
    FrameGate::Change change;
    _lighting = on;
    osg::StateSet* state = _root->getOrCreateStateSet();
    if (on) {
        // A white light from the viewer's side of the scene; features that switch lighting off
        // for themselves keep their own colour under it.
        osg::ref_ptr<osg::Light> light = new osg::Light(0);
        light->setPosition(osg::Vec4(0.0f, 0.0f, 1.0f, 0.0f));
        light->setAmbient(osg::Vec4(0.2f, 0.2f, 0.2f, 1.0f));
        light->setDiffuse(osg::Vec4(0.8f, 0.8f, 0.8f, 1.0f));
        state->setAttributeAndModes(light.get(), osg::StateAttribute::ON);
        state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    } else {
        state->removeAttribute(osg::StateAttribute::LIGHT, 0);
        state->setMode(GL_LIGHT0, osg::StateAttribute::INHERIT);
        state->removeMode(GL_LIGHT0);
        state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    }
}

void SceneHost::setBackground(const osg::Vec4& color)
{
    _viewer->getCamera()->setClearColor(color);
}

void SceneHost::lookAt(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up,
                       double fovyDegrees)
{
    _frameScene = false;
    _fovy = fovyDegrees;
    osg::Camera* camera = _viewer->getCamera();
    camera->setComputeNearFarMode(osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES);
    camera->setViewMatrixAsLookAt(eye, center, up);
    camera->setProjectionMatrixAsPerspective(fovyDegrees, double(_width) / _height, 0.1, 1000.0);
}

void SceneHost::setViewProjection(const osg::Matrixd& view, const osg::Matrixd& projection)
{
    _frameScene = false;
    osg::Camera* camera = _viewer->getCamera();
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setViewMatrix(view);
    camera->setProjectionMatrix(projection);
}

void SceneHost::frameScene()
{
    _frameScene = true;
    _fovy = 30.0;
    _viewer->getCamera()->setComputeNearFarMode(
        osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES);
}

void SceneHost::placeCamera()
{
    if (!_frameScene) return;
    osg::BoundingSphere bound = _scene->getBound();
    osg::Vec3d center(0.0, 0.0, 0.0);
    double radius = 1.0;
    if (bound.valid() && bound.radius() > 0.0f) {
        center = bound.center();
        radius = bound.radius();
    }
    // The whole sphere fits the smaller of the two fields of view, with a small margin.
    double aspect = double(_width) / _height;
    double halfFovy = osg::DegreesToRadians(_fovy) / 2.0;
    double halfFov = std::min(halfFovy, std::atan(std::tan(halfFovy) * aspect));
    double distance = 1.1 * radius / std::sin(halfFov);
    osg::Camera* camera = _viewer->getCamera();
    camera->setViewMatrixAsLookAt(center + osg::Vec3d(0.0, 0.0, distance), center,
                                  osg::Vec3d(0.0, 1.0, 0.0));
    camera->setProjectionMatrixAsPerspective(_fovy, aspect, distance / 100.0, distance * 3.0);
}

void SceneHost::render()
{
    requireDisplay();
    DisplayLoss::Unwind unwind; // a server that goes away mid-frame throws out of it
    // The camera follows the scene's bound, which the features' setters change: it is placed
    // inside the frame too.
    FrameGate::Frame frame;
    placeCamera();
    _readBack->read = true;
    _viewer->frame();
    _readBack->read = false;
}

FrameTimes SceneHost::renderFrames(int frames)
{
    requireDisplay();
    DisplayLoss::Unwind unwind;
    FrameTimes times;
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < frames; ++i) {
        Clock::time_point start = Clock::now();
        {
            FrameGate::Frame frame;
            placeCamera();
            _viewer->frame();
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        times.minSeconds = times.frames == 0 ? seconds : std::min(times.minSeconds, seconds);
        times.maxSeconds = std::max(times.maxSeconds, seconds);
        times.totalSeconds += seconds;
        ++times.frames;
    }
    return times;
}

osg::Vec4ub SceneHost::pixel(int x, int y) const
{
    if (!_image->data() || x < 0 || y < 0 || x >= _image->s() || y >= _image->t())
        return osg::Vec4ub(0, 0, 0, 0);
    const unsigned char* p = _image->data(x, y);
    return osg::Vec4ub(p[0], p[1], p[2], p[3]);
}

osg::Vec3d SceneHost::project(const osg::Vec3d& world) const
{
    const osg::Camera* camera = _viewer->getCamera();
    osg::Matrixd toWindow = camera->getViewMatrix() * camera->getProjectionMatrix() *
                            camera->getViewport()->computeWindowMatrix();
    return world * toWindow;
}

bool SceneHost::writeImage(const std::string& path)
{
    render();
    if (!osgDB::writeImageFile(*_image, path)) {
        std::cerr << "SceneHost: cannot write the frame to " << path << "\n";
        return false;
    }
    return true;
}

bool SceneHost::writeScene(const std::string& path) const
{
    bool written;
    {
        // Writing reads every feature, as a draw does.
        FrameGate::Frame frame;
        written = osgDB::writeNodeFile(*_root, path);
    }
    if (!written) {
        std::cerr << "SceneHost: cannot write the scene to " << path << "\n";
        return false;
    }
    return true;
}

bool SceneHost::hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

bool SceneHost::copyArgb(std::uint32_t* out) const
{
    const unsigned char* rgba = _image->data();
    if (!rgba || _image->s() != _width || _image->t() != _height) return false;
    for (int row = 0; row < _height; ++row) {
        const unsigned char* in = _image->data(0, _height - 1 - row);
        std::uint32_t* to = out + std::size_t(row) * _width;
        for (int x = 0; x < _width; ++x, in += 4)
            to[x] = std::uint32_t(in[3]) << 24 | std::uint32_t(in[0]) << 16 |
                    std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]);
    }
    return true;
}

std::shared_ptr<SceneHost::Window> SceneHost::window() const
{
    std::lock_guard<std::mutex> lock(_windowMutex);
    return _window;
}

Pick SceneHost::pick(int x, int y)
{
    // The camera's matrices change inside frames (a window's manipulator, placeCamera): read
    // them, and the scene, inside one.
    FrameGate::Frame frame;
    std::shared_ptr<Window> open = window();
    osg::Camera* camera =
        open && open->viewer.valid() ? open->viewer->getCamera() : _viewer->getCamera();
    if (!open || !open->viewer.valid()) placeCamera();
    const osg::Viewport* viewport = camera->getViewport();
    if (!viewport) return Pick();
    return pickThrough(*camera, x + 0.5, viewport->height() - y - 0.5);
}

void SceneHost::openWindow(int width, int height, const std::string& title,
                           osgViewer::ViewerBase::ThreadingModel model)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("SceneHost: the window size must be positive");
    if (window()) throw std::logic_error("SceneHost: a window is open already");
    requireDisplay();
    const std::string display = displayVariable();

    // The X window gives the events and shows the frames; the frames are drawn offscreen, into a
    // buffer of the screen's size, so that the window can grow up to it.
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 50;
    traits->y = 50;
    traits->width = width;
    traits->height = height;
    traits->windowName = title;
    traits->windowDecoration = true;
    traits->doubleBuffer = true;
    traits->alpha = 0; // as the pbuffer's, for Xvfb's 24-bit screen
    osg::ref_ptr<osg::GraphicsContext> gc =
        osg::GraphicsContext::createGraphicsContext(traits.get());
    osg::ref_ptr<osgViewer::GraphicsWindow> shown =
        dynamic_cast<osgViewer::GraphicsWindow*>(gc.get());
    if (!shown.valid() || !shown->realize())
        throw std::runtime_error("SceneHost: cannot open a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " window on DISPLAY=\"" + display + "\"");
    auto open = std::make_shared<Window>();
    open->window = shown;
    open->presenter.reset(new WindowPresenter(*shown));
    _loss->watch(*shown);
    _loss->watch(open->presenter->connection());
    unsigned int screenWidth = 0, screenHeight = 0;
    if (osg::GraphicsContext::WindowingSystemInterface* system =
            osg::GraphicsContext::getWindowingSystemInterface())
        system->getScreenResolution(osg::GraphicsContext::ScreenIdentifier(
                                        traits->hostName, traits->displayNum, traits->screenNum),
                                    screenWidth, screenHeight);
    osg::ref_ptr<osg::GraphicsContext> offscreen =
        makePbuffer(std::max(width, int(screenWidth)), std::max(height, int(screenHeight)));
    _loss->watch(*offscreen);

    open->outlives = Window::drawOutlivesFrame(model);
    osg::ref_ptr<Window::Viewer> viewer = new Window::Viewer;
    viewer->setThreadingModel(model);
    viewer->setLightingMode(osg::View::NO_LIGHT);
    osg::Camera* camera = viewer->getCamera();
    camera->setGraphicsContext(offscreen.get());
    camera->setViewport(new osg::Viewport(0, 0, width, height));
    camera->setProjectionMatrixAsPerspective(30.0, double(width) / height, 1.0, 10000.0);
    camera->setDrawBuffer(GL_FRONT);
    camera->setReadBuffer(GL_FRONT);
    camera->setClearColor(_viewer->getCamera()->getClearColor());
    camera->setCullingMode(camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING);
    camera->setFinalDrawCallback(new Window::FinalDraw(*open));
    if (model != osgViewer::ViewerBase::SingleThreaded)
        camera->setInitialDrawCallback(new Window::InitialDraw(*open, *viewer));
    osg::ref_ptr<osgGA::TrackballManipulator> trackball = new osgGA::TrackballManipulator;
    // The camera stays where the mouse let it go: no spinning on after a quick drag.
    trackball->setAllowThrow(false);
    viewer->setCameraManipulator(trackball.get(), false);
    viewer->addEventHandler(new Window::Input(*open));
    {
        // The manipulator's home position and the first frames read the scene.
        FrameGate::Frame frame;
        viewer->setSceneData(_root.get());
        frameHome(*trackball, *camera);
        trackball->home(0.0);
        viewer->realize();
    }
    if (!viewer->isRealized()) {
        FrameGate::Frame frame;
        viewer = nullptr;
        open->presenter.reset();
        Window::close(*shown);
        throw std::runtime_error("SceneHost: the window did not open");
    }
    open->viewer = viewer;
    open->lastFrame = std::chrono::steady_clock::now() - kFramePeriod;
    std::lock_guard<std::mutex> lock(_windowMutex);
    _window = open;
}

bool SceneHost::windowFrame()
{
    std::shared_ptr<Window> open = window();
    if (!open || !open->viewer.valid()) return false;
    osgViewer::Viewer& viewer = *open->viewer;
    if (open->closeRequested.load()) viewer.setDone(true);
    if (viewer.done()) return false;

    const std::chrono::steady_clock::time_point due = open->lastFrame + kFramePeriod;
    std::this_thread::sleep_until(due);
    open->lastFrame = std::chrono::steady_clock::now();

    // A window whose X server went away ends here, before any request of it.
    osgViewer::GraphicsWindow& shown = *open->window;
    if (_loss->lost() || !connected(shown) ||
        !connected(*viewer.getCamera()->getGraphicsContext()) ||
        !open->presenter->connectedToServer()) {
        _loss->markLost();
        open->lost = true;
        viewer.setDone(true);
        return false;
    }

    // The window's events, for the viewer's handlers and manipulator as if it drew into it. A
    // window that another X client destroyed ends here, before another frame is put into it.
    shown.checkEvents();
    takeCloseRequests(shown);
    if (!shown.valid() || _loss->lost()) {
        open->lost = _loss->lost();
        viewer.setDone(true);
        return false;
    }
    osgGA::EventQueue::Events events;
    shown.getEventQueue()->takeEvents(events);
    const double now = viewer.getEventQueue()->getTime();
    for (const osg::ref_ptr<osgGA::Event>& event : events)
        event->setTime(now);
    viewer.getEventQueue()->appendEvents(events);
    open->followWindowSize();

    try {
        DisplayLoss::Unwind unwind; // a server that goes away mid-frame throws out of it
        if (open->outlives) {
            // Held from the frame's start until its draw ends, on the draw thread; waits for the
            // previous frame's draw to end too.
            FrameGate::lockFrame();
            open->locked.fetch_add(1);
            viewer.frame();
        } else {
            FrameGate::Frame frame;
            viewer.frame();
        }
    } catch (const DisplayLost&) {
        // The window ends as one whose server went away; a frame it locked is ended when it
        // closes.
        open->lost = true;
        viewer.setDone(true);
        return false;
    }
    return !viewer.done();
}

void SceneHost::closeWindow()
{
    std::shared_ptr<Window> open = window();
    if (!open) return;
    if (_loss->lost()) open->lost = true;
    if (open->lost) {
        // Its threads, viewer, offscreen buffer, window and connections are kept as they are:
        // stopping or closing any of them is a request of the server that went away. A frame
        // still drawing ends its hold on the gate itself; one that never drew is ended here.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (open->unlocked.load() < open->locked.load() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        open->endHeldFrame();
        keepForever(open->viewer.get());
        keepForever(open->window.get());
        static_cast<void>(new std::shared_ptr<Window>(open)); // the kept camera's callbacks use it
        open->presenter->abandon();
        static_cast<void>(open->presenter.release()); // kept too: a draw still in flight asks it
        open->viewer = nullptr;
        open->window = nullptr;
    }
    if (open->viewer.valid()) {
        open->viewer->setDone(true);
        // No draw runs after this; when the viewer became done inside its last frame() (Escape,
        // the window's close), that frame's draw never ran, and the frame it locked is ended
        // here instead, or every change and frame after it would wait for ever.
        open->viewer->stopThreading();
        open->endHeldFrame();
        if (osg::GraphicsContext* offscreen = open->viewer->getCamera()->getGraphicsContext())
            _loss->forget(*offscreen);
        // Releasing the offscreen context walks the features' GL objects: a frame.
        FrameGate::Frame frame;
        open->viewer = nullptr;
    }
    if (open->presenter) _loss->forget(open->presenter->connection());
    open->presenter.reset();
    if (open->window.valid()) {
        _loss->forget(*open->window);
        Window::close(*open->window);
        open->window = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(open->mutex);
        open->ended = true;
        open->changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(_windowMutex);
    _window = nullptr;
}

void SceneHost::requestClose()
{
    if (std::shared_ptr<Window> open = window()) open->closeRequested.store(true);
}

std::vector<std::pair<int, int>> SceneHost::takeClicks()
{
    std::vector<std::pair<int, int>> clicks;
    if (std::shared_ptr<Window> open = window()) {
        std::lock_guard<std::mutex> lock(open->mutex);
        clicks.swap(open->clicks);
    }
    return clicks;
}

bool SceneHost::captureWindow(WindowFrame& out)
{
    std::shared_ptr<Window> open = window();
    if (!open) return false;
    std::unique_lock<std::mutex> lock(open->mutex);
    if (open->ended) return false;
    const long before = open->captures;
    open->captureWanted = true;
    open->changed.wait(lock, [&] { return open->ended || open->captures != before; });
    if (open->captures == before) return false;
    out = open->captured;
    return true;
}

bool SceneHost::view(int width, int height)
{
    if (!hasDisplay()) return false;
    openWindow(width, height, "SceneHost", osgViewer::ViewerBase::SingleThreaded);
    try {
        while (windowFrame()) {
        }
    } catch (...) {
        closeWindow();
        throw;
    }
    closeWindow();
    return true;
}

} // namespace scenehost
} // namespace zel
