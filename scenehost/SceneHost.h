#ifndef ZEL_SCENEHOST_SCENEHOST
#define ZEL_SCENEHOST_SCENEHOST 1

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <osg/Camera>
#include <osg/GraphicsContext>
#include <osg/Group>
#include <osg/Image>
#include <osg/Matrixd>
#include <osg/Node>
#include <osg/Point>
#include <osg/Vec3>
#include <osg/Vec4>
#include <osg/ref_ptr>
#include <osgViewer/Viewer>

namespace zel {
namespace scenehost {

class DisplayLoss;

/** Times of a run of frames, from SceneHost::renderFrames. */
struct FrameTimes {
    int frames = 0;
    double totalSeconds = 0.0;
    double minSeconds = 0.0;
    double maxSeconds = 0.0;
    double meanSeconds() const { return frames > 0 ? totalSeconds / frames : 0.0; }
};

/** What a pick found: the feature (or other node) drawn at a pixel and, for a point set, cloud or
 *  polyline, the index of its vertex there (-1 between the vertices of a polyline); node is null
 *  when nothing is drawn there. */
struct Pick {
    osg::Node* node = nullptr;
    int index = -1;
};

/** A frame of the window read back: ARGB pixels (0xAARRGGBB), the top row first, with the
 *  view and projection it was drawn with, as window coordinates count (x right, y down). */
struct WindowFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    osg::Matrixd view;
    osg::Matrixd projection;
};

/** Hosts a scene of OpenSceneGraph nodes (features among them) and draws it offscreen into a
 *  pbuffer of a fixed size, without a window, or on demand in an interactive window.
 *
 *  Threading: every frame is drawn on the thread that asks for it, by a SingleThreaded viewer,
 *  and the draw has finished when render(), renderFrames(), writeImage() or a frame of view()
 *  returns. Each of them, and writeScene(), holds the library's frame gate
 *  (zel::libvelkfeatures::FrameGate) exclusively while it draws or reads the scene, and every
 *  feature native holds it shared, so that Java threads may change features at any time: a
 *  change waits for the frame in progress, never meets it. addNode(), removeNode() and
 *  removeAllNodes() are changes too and may be called from any thread; the host's other
 *  operations belong to one thread at a time. Native code that changes features itself holds a
 *  FrameGate::Change. The host also marks every node it is given, and the drawables below it,
 *  DYNAMIC, as osgViewer's multithreaded models want of nodes that change.
 *
 *  The host changes nothing of how a feature draws: its root sets lighting off (unless
 *  setLighting(true) adds a white light) and no point state, so a point of size N is an N by N
 *  square, and a point that sets no size draws at OpenGL's 1 pixel unless setPointSize() gives
 *  such points a size. Small-feature culling is off: points draw at a pixel size of their own,
 *  whatever the size of their bound.
 *
 *  The X display: when its server goes away, the next call that would draw (render(),
 *  renderFrames(), writeImage(), openWindow()) throws std::runtime_error naming it, and a
 *  window ends at its next frame; the host makes no request of it again, not even to close.
 *  A frame that is drawing when the server goes is unwound at the first request that meets the
 *  lost connection, where Xlib would end the process: render() and the others throw as above
 *  (the frame gate is let go), a window ends; a draw thread of a window's viewer stops for good
 *  at that request, ending the frame it holds. The scene is kept: writeScene() writes it, and
 *  its nodes may go into another host.
 *
 *  A window: openWindow(), windowFrame() and closeWindow() on one thread of the caller's (the
 *  window's thread, which draws its frames), requestClose(), takeClicks(), captureWindow() and
 *  pick() from any thread; view() runs the three on the calling thread. */
class SceneHost {
public:
    /** Makes a host drawing width x height pixels; throws std::runtime_error, saying why, when no
     *  OpenGL pbuffer context can be made (DISPLAY not set or empty, no X display, no GLX). */
    SceneHost(int width, int height);
    ~SceneHost();

    SceneHost(const SceneHost&) = delete;
    SceneHost& operator=(const SceneHost&) = delete;

    /** Adds node to the scene (the scene takes a reference) and marks it DYNAMIC; false for a
     *  null node or one already in the scene. Takes the same time whatever the scene holds. */
    bool addNode(osg::Node* node);

    /** Takes node out of the scene, dropping the scene's reference; false when it was not there.
     *  Takes the same time whatever the scene holds: the scene's last node takes the place of
     *  the one removed, so the order of the scene's children is not kept. */
    bool removeNode(osg::Node* node);

    /** Takes every node out of the scene. */
    void removeAllNodes();

    /** The group that holds the nodes given to addNode. A node added or removed through it
     *  directly costs the next addNode() or removeNode() a walk over the group. */
    osg::Group* scene() const { return _scene.get(); }

    /** The root drawn and written: the scene group below the host's state (point size, lighting).
     */
    osg::Group* root() const { return _root.get(); }

    /** Sets the size in pixels at which points that set no size of their own draw (an osg::Point
     *  on the root, which changes no other mode); values below 1 become 1. None by default. */
    void setPointSize(float pixels);
    float getPointSize() const;

    /** Lights the scene with a white directional light from +z, or draws it unlit (the default). */
    void setLighting(bool on);

    /** Sets the colour the frame is cleared to. */
    void setBackground(const osg::Vec4& color);

    /** Looks from eye at center, with up as up, through a perspective of the given vertical field
     *  of view in degrees; near and far follow the scene. */
    void lookAt(const osg::Vec3d& eye, const osg::Vec3d& center, const osg::Vec3d& up,
                double fovyDegrees = 30.0);

    /** Uses exactly these view and projection matrices. */
    void setViewProjection(const osg::Matrixd& view, const osg::Matrixd& projection);

    /** Frames the scene's bound at every frame, looking down -z with +y up (the default). */
    void frameScene();

    /** Draws one frame and reads its pixels back (see pixels()). */
    void render();

    /** Draws frames frames without reading pixels back, each finished (glFinish) before the next,
     *  and returns how long they took. */
    FrameTimes renderFrames(int frames);

    /** The pixels of the last render(): RGBA, 8 bits a channel, row 0 at the bottom. */
    const osg::Image* pixels() const { return _image.get(); }

    /** Copies the pixels of the last render() into out, width() x height() ARGB values
     *  (0xAARRGGBB, as java.awt.image.BufferedImage.TYPE_INT_ARGB holds them), the top row
     *  first; false, copying nothing, when nothing has been rendered. */
    bool copyArgb(std::uint32_t* out) const;

    /** How long the glReadPixels of the last render() took, in seconds, after its draw had
     *  finished. */
    double lastReadSeconds() const { return _lastReadSeconds; }

    /** Pixel (x, y) of the last render(), y counted from the bottom; 0 outside the frame. */
    osg::Vec4ub pixel(int x, int y) const;

    /** Where a scene point lands in the last frame drawn, in pixels from the bottom left; z is
     *  the depth, 0 to 1 inside the frustum. */
    osg::Vec3d project(const osg::Vec3d& world) const;

    /** Draws a frame and writes it as an image file (PNG by its extension) through osgDB; false,
     *  with a message on stderr, when it cannot be written. */
    bool writeImage(const std::string& path);

    /** Writes the root, the host's state included, through osgDB (.osgt, .osgb, .osg, ...). The
     *  host installs velkfeatures' corrected serializers when it is made, so that labels keep
     *  their text in .osgt, .osgx and .osgb files whatever characters they hold. */
    bool writeScene(const std::string& path) const;

    /** An OpenGL pbuffer context of width x height pixels on the X display, as the host draws
     *  into; throws std::runtime_error, saying why, when none can be made. */
    static osg::ref_ptr<osg::GraphicsContext> makePbuffer(int width, int height);

    /** True when an X display is set, so that view() can open a window. */
    static bool hasDisplay();

    /** What is drawn at pixel (x, y), counted from the top left: of the window while one is
     *  open, else of the last offscreen frame, the nearest the eye within a few pixels of
     *  (x, y). A feature answers through its own query (Feature::pickRay(): a point set's,
     *  cloud's or polyline's index of the vertex there, or -1; a label's box), so that a pick
     *  among many points costs what a repeated nearestPoint() does; any other node is found by
     *  an osgUtil intersector. Holds the frame gate while it looks. */
    Pick pick(int x, int y);

    /** Opens a window of width x height pixels with the given title on the scene, its frames
     *  drawn under the given threading model, and makes the calling thread the window's; throws
     *  std::runtime_error naming the display when it cannot, std::logic_error when a window is
     *  open. The mouse moves the camera (osgGA's trackball: left drag turns, middle pans, right
     *  zooms), space or 'f' frames the whole scene, Escape or the window's close ends it, and so
     *  does the window's destruction by another X client.
     *
     *  The frames are drawn into an offscreen buffer of the screen's size, read back and put into
     *  the X window (as Mesa's software rasterizer puts every frame of a window too); no OpenGL
     *  call draws into the window itself, which another X client may destroy at any moment. */
    void openWindow(int width, int height, const std::string& title,
                    osgViewer::ViewerBase::ThreadingModel model);

    /** Draws one frame of the window, at most 60 a second, holding the frame gate as the
     *  threading model needs; false, drawing nothing, once the window is done (closed, Escape,
     *  requestClose()). On the window's thread. */
    bool windowFrame();

    /** Ends the window: stops its threads, releases a frame that its last draw did not, and
     *  destroys it. On the window's thread; nothing when no window is open. */
    void closeWindow();

    /** Asks the window to end at its next frame; any thread. */
    void requestClose();

    /** The clicks (left button pressed and let go in one place) since the last call, as window
     *  pixels counted from the top left; any thread. */
    std::vector<std::pair<int, int>> takeClicks();

    /** Reads the next frame that the window draws into out; false when the window ends first,
     *  or none is open. Any thread but the window's. */
    bool captureWindow(WindowFrame& out);

    /** Opens a window on the scene and runs it, SingleThreaded on this thread, until it is closed;
     *  false when there is no display. Each frame holds the frame gate, as render() does. */
    bool view(int width = 1024, int height = 768);

    int width() const { return _width; }
    int height() const { return _height; }

private:
    class ReadBack;
    class Window;

    void placeCamera();
    /** The place of node among the scene's children, or -1: from _places, made again from the
     *  group when the group was changed other than through addNode() and removeNode(). */
    long placeOf(osg::Node* node);
    /** Throws std::runtime_error naming the X display once its server has gone away; from then
     *  on nothing of the host makes another request of it. */
    void requireDisplay();
    std::shared_ptr<Window> window() const;

    int _width;
    int _height;
    osg::ref_ptr<osg::Group> _root;
    osg::ref_ptr<osg::Group> _scene;
    osg::ref_ptr<osg::Point> _point;
    osg::ref_ptr<osg::Image> _image;
    osg::ref_ptr<ReadBack> _readBack;
    osg::ref_ptr<osgViewer::Viewer> _viewer;
    std::mutex _sceneMutex; // addNode, removeNode and removeAllNodes take turns
    std::unordered_map<const osg::Node*, unsigned> _places; // each child of _scene, its index
    mutable std::mutex _windowMutex;                        // guards _window, the pointer
    std::shared_ptr<Window> _window;
    double _lastReadSeconds = 0.0;
    std::unique_ptr<DisplayLoss> _loss; // the X connections, and whether one was lost
    bool _frameScene = true;
    bool _lighting = false;
    double _fovy = 30.0;
};

} // namespace scenehost
} // namespace zel

#endif
