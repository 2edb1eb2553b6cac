#include "SceneHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include <osg/Drawable>
#include <osg/GL>
#include <osg/Geode>
#include <osg/GraphicsContext>
#include <osg/Light>
#include <osg/NodeVisitor>
#include <osg/StateSet>
#include <osg/Viewport>
#include <osgDB/WriteFile>
#include <osgGA/TrackballManipulator>
#include <velkfeatures/frameGate.h>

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
    ReadBack(osg::Image* image, int width, int height)
        : _image(image), _width(width), _height(height)
    {
    }

    void operator()(osg::RenderInfo&) const override
    {
        if (read) {
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            _image->readPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE);
        } else {
            glFinish();
        }
    }

    bool read = false;

private:
    osg::Image* _image;
    int _width;
    int _height;
};

osg::ref_ptr<osg::GraphicsContext> SceneHost::makePbuffer(int width, int height)
{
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
    if (!gc.valid() || !gc->valid()) {
        const char* display = std::getenv("DISPLAY");
        throw std::runtime_error(
            "SceneHost: cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
            " OpenGL pbuffer context on DISPLAY=\"" + (display ? display : "") +
            "\"; rendering needs an X server with GLX (run under xvfb-run, or start_display from "
            "scripts/env.sh)");
    }
    return gc;
}

SceneHost::SceneHost(int width, int height) : _width(width), _height(height)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("SceneHost: the frame size must be positive");

    _root = new osg::Group;
    _root->setName("SceneHost root");
    _scene = new osg::Group;
    _scene->setName("SceneHost scene");
    _root->addChild(_scene.get());

    // Features set no point size; the scene's own gives points a size that reads well.
    _point = new osg::Point(8.0f);
    osg::StateSet* state = _root->getOrCreateStateSet();
    state->setAttributeAndModes(_point.get(), osg::StateAttribute::ON);
    setLighting(false);

    _image = new osg::Image;
    _readBack = new ReadBack(_image.get(), width, height);

    osg::ref_ptr<osg::GraphicsContext> gc = makePbuffer(width, height);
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
    // The viewer goes first, releasing its context while the scene's GL objects are still known;
    // that release walks the features' GL objects, which their setters mark, so it is a frame.
    FrameGate::Frame frame;
    _viewer = nullptr;
}

bool SceneHost::addNode(osg::Node* node)
{
    // A change of the scene, like a feature's: never while a frame draws it.
    FrameGate::Change change;
    std::lock_guard<std::mutex> lock(_sceneMutex);
    if (!node || _scene->containsNode(node)) return false;
    MarkDynamic mark;
    node->accept(mark);
    return _scene->addChild(node);
}

bool SceneHost::removeNode(osg::Node* node)
{
    FrameGate::Change change;
    std::lock_guard<std::mutex> lock(_sceneMutex);
    if (!node || !_scene->containsNode(node)) return false;
    return _scene->removeChild(node);
}

void SceneHost::removeAllNodes()
{
    FrameGate::Change change;
    std::lock_guard<std::mutex> lock(_sceneMutex);
    _scene->removeChildren(0, _scene->getNumChildren());
}

void SceneHost::setPointSize(float pixels)
{
    _point->setSize(std::max(1.0f, pixels));
}

void SceneHost::setLighting(bool on)
{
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

bool SceneHost::view(int width, int height)
{
    if (!hasDisplay()) return false;
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    viewer->setLightingMode(osg::View::NO_LIGHT);
    viewer->setUpViewInWindow(50, 50, width, height);
    viewer->getCamera()->setClearColor(_viewer->getCamera()->getClearColor());
    viewer->setCameraManipulator(new osgGA::TrackballManipulator);
    viewer->setSceneData(_root.get());
    viewer->realize();
    if (!viewer->isRealized()) return false;
    // viewer->run() less its frame-rate cap: each frame holds the gate, and changes come in
    // between frames.
    while (!viewer->done()) {
        FrameGate::Frame frame;
        viewer->frame();
    }
    return true;
}

} // namespace scenehost
} // namespace zel
