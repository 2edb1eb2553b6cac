// Frame time of a point set of many points against an osg::Geometry built by hand that holds the
// same points: both drawn offscreen, into a pbuffer, by a single-threaded viewer without vsync.
// Each frame ends with glFinish, so that the time includes the rasteriser's work.
//
//   velk_bench_frame [--points N] [--frames N] [--rounds N] [--size PIXELS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <osg/Camera>
#include <osg/GL>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/GraphicsContext>
#include <osg/Switch>
#include <osg/ref_ptr>
#include <osgViewer/Viewer>

#include "features/pointset3D.h"

using zel::libvelkfeatures::PointSet3D;

namespace {

struct Options {
    long points = 1000000;
    int frames = 30;
    int warmup = 8;
    int rounds = 3;
    int size = 512;
};

enum class Scene { Feature, Floor, FloorWithBound };
enum class Draw { DisplayList, VertexBufferObject };

struct Config {
    Scene scene;
    Draw draw;
    bool moving;
};

const char* name(Scene s)
{
    switch (s) {
    case Scene::Feature: return "PointSet3D";
    case Scene::Floor: return "hand-built Geometry";
    case Scene::FloorWithBound: return "hand-built Geometry+dirtyBound";
    }
    return "";
}

/** Point i of a cube of points, 100 to the edge for a million. */
osg::Vec3 pointAt(long i)
{
    return osg::Vec3(static_cast<float>(i % 100), static_cast<float>(i / 100 % 100),
                     static_cast<float>(i / 10000));
}

/** The same geometry as a point set's, built without it: points, one colour, one normal. */
osg::ref_ptr<osg::Geometry> handBuilt(long points)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->reserve(static_cast<unsigned int>(points));
    for (long i = 0; i < points; ++i) vertices->push_back(pointAt(i));
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::POINTS, 0,
                                                  static_cast<GLsizei>(points)));
    return geometry;
}

/** Ends every frame with glFinish, and reads the renderer's name once. */
struct FinishCallback : public osg::Camera::DrawCallback {
    mutable std::string renderer;
    void operator()(osg::RenderInfo&) const override
    {
        if (renderer.empty()) {
            const GLubyte* text = glGetString(GL_RENDERER);
            renderer = text ? reinterpret_cast<const char*>(text) : "unknown";
        }
        glFinish();
    }
};

bool usedWindow = false;

/** One viewer for every configuration: a single-threaded viewer, without vsync, drawing into a
 *  pbuffer (or, where the GLX server offers none, a window, which Xvfb keeps offscreen as well). */
osg::ref_ptr<osgViewer::Viewer> makeViewer(const Options& options, osg::ref_ptr<FinishCallback>& finish)
{
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY();
    traits->setUndefinedScreenDetailsToDefaultScreen();
    traits->x = 0;
    traits->y = 0;
    traits->width = options.size;
    traits->height = options.size;
    traits->red = traits->green = traits->blue = 8;
    traits->depth = 24;
    traits->doubleBuffer = false;
    traits->pbuffer = true;
    traits->vsync = false;
    osg::ref_ptr<osg::GraphicsContext> context;
    for (int attempt = 0; attempt < 3 && !context; ++attempt)
        context = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!context) {
        traits->pbuffer = false;
        traits->doubleBuffer = true;
        traits->windowDecoration = false;
        context = osg::GraphicsContext::createGraphicsContext(traits.get());
        usedWindow = true;
    }
    if (!context) {
        std::fprintf(stderr, "frame_bench: cannot create a graphics context\n");
        std::exit(1);
    }

    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    osg::Camera* camera = viewer->getCamera();
    camera->setGraphicsContext(context.get());
    camera->setViewport(0, 0, options.size, options.size);
    const GLenum buffer = traits->doubleBuffer ? GL_BACK : GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);
    camera->setProjectionMatrixAsPerspective(40.0, 1.0, 1.0, 1000.0);
    camera->setViewMatrixAsLookAt(osg::Vec3(50.0f, -180.0f, 150.0f), osg::Vec3(50.0f, 50.0f, 50.0f),
                                  osg::Vec3(0.0f, 0.0f, 1.0f));
    finish = new FinishCallback;
    camera->setFinalDrawCallback(finish.get());
    viewer->realize();
    return viewer;
}

/** A scene under measurement and the frame times it took. */
struct Subject {
    Config config;
    osg::ref_ptr<PointSet3D> set;
    osg::ref_ptr<osg::Geometry> geometry;
    osg::ref_ptr<osg::Node> node;
    long moved = 0;
    std::vector<double> times;
    std::vector<double> roundMedians;
};

void build(Subject& subject, const Options& options)
{
    if (subject.config.scene == Scene::Feature) {
        subject.set = new PointSet3D;
        for (long i = 0; i < options.points; ++i) subject.set->addPoint(pointAt(i));
        subject.geometry = subject.set->getDrawable(0)->asGeometry();
        subject.node = subject.set;
    } else {
        subject.geometry = handBuilt(options.points);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(subject.geometry.get());
        subject.node = geode;
    }
    const bool vbo = subject.config.draw == Draw::VertexBufferObject;
    subject.geometry->setUseDisplayList(!vbo);
    subject.geometry->setUseVertexBufferObjects(vbo);
}

/** Moves one point when the subject moves, then draws a frame; returns its time in ms. */
double frame(osgViewer::Viewer& viewer, const Options& options, Subject& subject)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (subject.config.moving) {
        const unsigned int index = static_cast<unsigned int>(subject.moved * 7919 % options.points);
        const osg::Vec3 to = pointAt(index) + osg::Vec3(0.5f, 0.5f, 0.5f);
        if (subject.config.scene == Scene::Feature) {
            subject.set->changuePointPositionbyIndex(to, index);
        } else {
            osg::Vec3Array* vertices = static_cast<osg::Vec3Array*>(subject.geometry->getVertexArray());
            (*vertices)[index] = to;
            vertices->dirty();
            subject.geometry->dirtyDisplayList();
            if (subject.config.scene == Scene::FloorWithBound) subject.geometry->dirtyBound();
        }
        ++subject.moved;
    }
    viewer.frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v);

/** Times the subjects of one drawing mode and motion. They all stay in the scene, under a
 *  switch that shows one at a time, and take turns frame by frame, so that the machine's slow
 *  spells fall on all of them alike; their GL objects stay compiled between their turns. */
void runGroup(osgViewer::Viewer& viewer, const Options& options, std::vector<Subject>& subjects)
{
    osg::ref_ptr<osg::Switch> root = new osg::Switch;
    for (Subject& subject : subjects) {
        build(subject, options);
        root->addChild(subject.node.get(), false);
    }
    viewer.setSceneData(root.get());
    for (std::size_t k = 0; k < subjects.size(); ++k) {
        root->setSingleChildOn(static_cast<unsigned int>(k));
        for (int i = 0; i < options.warmup; ++i) frame(viewer, options, subjects[k]);
    }
    for (int round = 0; round < options.rounds; ++round) {
        std::vector<std::vector<double>> times(subjects.size());
        for (int i = 0; i < options.frames; ++i) {
            for (std::size_t j = 0; j < subjects.size(); ++j) {
                const std::size_t k = i % 2 ? subjects.size() - 1 - j : j;
                root->setSingleChildOn(static_cast<unsigned int>(k));
                times[k].push_back(frame(viewer, options, subjects[k]));
            }
        }
        for (std::size_t k = 0; k < subjects.size(); ++k) {
            subjects[k].roundMedians.push_back(median(times[k]));
            subjects[k].times.insert(subjects[k].times.end(), times[k].begin(), times[k].end());
        }
    }
    viewer.setSceneData(nullptr);
    // The scenes go with the subjects' references: drop them before the next group is built.
    for (Subject& subject : subjects) {
        subject.node = nullptr;
        subject.geometry = nullptr;
        subject.set = nullptr;
    }
    viewer.frame();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long value = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--points")) options.points = value;
        else if (!std::strcmp(argv[i], "--frames")) options.frames = static_cast<int>(value);
        else if (!std::strcmp(argv[i], "--rounds")) options.rounds = static_cast<int>(value);
        else if (!std::strcmp(argv[i], "--size")) options.size = static_cast<int>(value);
        else {
            std::fprintf(stderr, "frame_bench: unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    osg::ref_ptr<FinishCallback> finish;
    osg::ref_ptr<osgViewer::Viewer> viewer = makeViewer(options, finish);
    std::vector<Subject> subjects;
    for (Draw draw : {Draw::DisplayList, Draw::VertexBufferObject}) {
        for (bool moving : {false, true}) {
            std::vector<Subject> group;
            for (Scene scene : {Scene::Feature, Scene::Floor, Scene::FloorWithBound}) {
                if (scene == Scene::FloorWithBound && !moving) continue;
                group.push_back(Subject());
                group.back().config = {scene, draw, moving};
            }
            runGroup(*viewer, options, group);
            subjects.insert(subjects.end(), group.begin(), group.end());
        }
    }

    std::printf("frame time: %ld points, %dx%d %s, %d rounds of %d frames each, taking turns, after %d of warm-up\n",
                options.points, options.size, options.size, usedWindow ? "window" : "pbuffer",
                options.rounds, options.frames, options.warmup);
    std::printf("GL_RENDERER: %s\n", finish->renderer.c_str());
    for (const Subject& subject : subjects) {
        const Config& config = subject.config;
        const double m = median(subject.times);
        const double lo = *std::min_element(subject.roundMedians.begin(), subject.roundMedians.end());
        const double hi = *std::max_element(subject.roundMedians.begin(), subject.roundMedians.end());
        char what[96], figure[32], spread[32], reference[64] = "", ratio[32] = "", goal[32] = "";
        std::snprintf(what, sizeof what, "%s, %s, %s", name(config.scene),
                      config.draw == Draw::DisplayList ? "DL" : "VBO",
                      config.moving ? "1 moved/frame" : "static");
        std::snprintf(figure, sizeof figure, "%.2f ms", m);
        std::snprintf(spread, sizeof spread, "%.2f-%.2f", lo, hi);
        if (config.scene != Scene::Floor) {
            // The floor is the hand-built geometry in the same drawing mode and motion.
            for (const Subject& other : subjects) {
                if (other.config.scene == Scene::Floor && other.config.draw == config.draw &&
                    other.config.moving == config.moving) {
                    const double floor = median(other.times);
                    std::snprintf(reference, sizeof reference, "%.2f ms hand-built", floor);
                    std::snprintf(ratio, sizeof ratio, "%.2fx", m / floor);
                    if (config.scene == Scene::Feature)
                        std::snprintf(goal, sizeof goal, "%s",
                                      m <= 1.1 * floor ? "<=1.1x met" : "<=1.1x MISSED");
                }
            }
        }
        std::printf("| %-6s | %-52s | %12s | %-17s | %-26s | %-8s | %-14s |\n", "frame", what,
                    figure, spread, reference, ratio, goal);
    }
    return 0;
}
