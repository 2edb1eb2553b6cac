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

/** Frame times in milliseconds of one configuration, after a warm-up. */
std::vector<double> run(osgViewer::Viewer& viewer, const Options& options, const Config& config)
{
    osg::ref_ptr<PointSet3D> set;
    osg::ref_ptr<osg::Geometry> geometry;
    osg::ref_ptr<osg::Node> root;
    if (config.scene == Scene::Feature) {
        set = new PointSet3D;
        for (long i = 0; i < options.points; ++i) set->addPoint(pointAt(i));
        geometry = set->getDrawable(0)->asGeometry();
        root = set;
    } else {
        geometry = handBuilt(options.points);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(geometry.get());
        root = geode;
    }
    const bool vbo = config.draw == Draw::VertexBufferObject;
    geometry->setUseDisplayList(!vbo);
    geometry->setUseVertexBufferObjects(vbo);
    osg::Vec3Array* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());

    viewer.setSceneData(root.get());

    long moved = 0;
    auto step = [&] {
        if (config.moving) {
            const unsigned int index = static_cast<unsigned int>(moved * 7919 % options.points);
            const osg::Vec3 to = pointAt(index) + osg::Vec3(0.5f, 0.5f, 0.5f);
            if (config.scene == Scene::Feature) {
                set->changuePointPositionbyIndex(to, index);
            } else {
                (*vertices)[index] = to;
                vertices->dirty();
                geometry->dirtyDisplayList();
                if (config.scene == Scene::FloorWithBound) geometry->dirtyBound();
            }
            ++moved;
        }
        viewer.frame();
    };

    for (int i = 0; i < options.warmup; ++i) step();
    std::vector<double> times;
    for (int i = 0; i < options.frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    // The next configuration's first frame gives this one's GL objects back.
    viewer.setSceneData(nullptr);
    return times;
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
    std::vector<Config> configs;
    for (Draw draw : {Draw::DisplayList, Draw::VertexBufferObject}) {
        for (bool moving : {false, true}) {
            configs.push_back({Scene::Feature, draw, moving});
            configs.push_back({Scene::Floor, draw, moving});
            if (moving) configs.push_back({Scene::FloorWithBound, draw, moving});
        }
    }

    // Rounds alternate the order of the configurations, so that a slow spell of the machine
    // does not fall on one of them only; each round's median is one sample of the spread.
    osg::ref_ptr<FinishCallback> finish;
    osg::ref_ptr<osgViewer::Viewer> viewer = makeViewer(options, finish);
    std::vector<std::vector<double>> all(configs.size()), roundMedians(configs.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t k = 0; k < configs.size(); ++k) {
            const std::size_t c = round % 2 ? configs.size() - 1 - k : k;
            std::vector<double> times = run(*viewer, options, configs[c]);
            roundMedians[c].push_back(median(times));
            all[c].insert(all[c].end(), times.begin(), times.end());
        }
    }

    std::printf("frame time: %ld points, %dx%d %s, %d rounds of %d frames after %d of warm-up\n",
                options.points, options.size, options.size, usedWindow ? "window" : "pbuffer",
                options.rounds, options.frames, options.warmup);
    std::printf("GL_RENDERER: %s\n", finish->renderer.c_str());
    for (std::size_t c = 0; c < configs.size(); ++c) {
        const Config& config = configs[c];
        const double m = median(all[c]);
        const double lo = *std::min_element(roundMedians[c].begin(), roundMedians[c].end());
        const double hi = *std::max_element(roundMedians[c].begin(), roundMedians[c].end());
        char what[96], figure[32], spread[32], reference[64] = "", ratio[32] = "", goal[32] = "";
        std::snprintf(what, sizeof what, "%s, %s, %s", name(config.scene),
                      config.draw == Draw::DisplayList ? "DL" : "VBO",
                      config.moving ? "1 moved/frame" : "static");
        std::snprintf(figure, sizeof figure, "%.2f ms", m);
        std::snprintf(spread, sizeof spread, "%.2f-%.2f", lo, hi);
        if (config.scene != Scene::Floor) {
            // The floor is the hand-built geometry in the same drawing mode and motion.
            for (std::size_t f = 0; f < configs.size(); ++f) {
                if (configs[f].scene == Scene::Floor && configs[f].draw == config.draw &&
                    configs[f].moving == config.moving) {
                    const double floor = median(all[f]);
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
