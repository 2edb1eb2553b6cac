// Frame time of a point set of many points, and of a point cloud with a colour per point, against
// an osg::Geometry built by hand that holds the same arrays, drawn offscreen through the scene host
// (scenehost/): a pbuffer, a single-threaded viewer, no swap and so no vsync, every frame finished
// with glFinish before the next.
//
//   velk_bench_frame [--points N] [--frames N] [--rounds N] [--warmup N] [--size PIXELS]
//                    [--host-point-state 0|1]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <osg/Drawable>
#include <osg/GL>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/RenderInfo>
#include <osg/StateSet>
#include <osg/Switch>
#include <osg/ref_ptr>

#include "SceneHost.h"
#include "features/pointcloud3D.h"
#include "features/pointset3D.h"

using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::PointSet3D;
using zel::scenehost::SceneHost;

namespace {

struct Options {
    long points = 1000000;
    int frames = 20;
    int warmup = 5;
    int rounds = 3;
    int size = 512;
    bool hostPointState = false;
};

enum class Scene { Feature, Floor, FloorWithBound, Cloud, CloudFloor };
enum class Draw { DisplayList, VertexBufferObject };
/** What changes before each frame: nothing, one point, every point in one bulk move, or every
 *  point's colour in one bulk recolour. */
enum class Motion { Static, One, All, Recolour };

struct Config {
    Scene scene;
    Draw draw;
    Motion motion;
};

const char* name(Motion m)
{
    switch (m) {
    case Motion::Static:
        return "static";
    case Motion::One:
        return "1 moved/frame";
    case Motion::All:
        return "all moved/frame";
    case Motion::Recolour:
        return "all recoloured/frame";
    }
    return "";
}

const char* name(Scene s)
{
    switch (s) {
    case Scene::Feature:
        return "PointSet3D";
    case Scene::Floor:
        return "hand-built Geometry";
    case Scene::FloorWithBound:
        return "hand-built Geometry+dirtyBound";
    case Scene::Cloud:
        return "PointCloud3D";
    case Scene::CloudFloor:
        return "hand-built coloured Geometry";
    }
    return "";
}

/** Point i of a cube of points, 100 to the edge for a million. */
osg::Vec3 pointAt(long i)
{
    return osg::Vec3(static_cast<float>(i % 100), static_cast<float>(i / 100 % 100),
                     static_cast<float>(i / 10000));
}

/** Points 0 to count - 1 of the cube, shifted by half a unit in variant 1; built once each. */
const std::vector<osg::Vec3>& positions(long count, int variant)
{
    static std::vector<osg::Vec3> cache[2];
    std::vector<osg::Vec3>& points = cache[variant];
    if (static_cast<long>(points.size()) != count) {
        points.clear();
        for (long i = 0; i < count; ++i)
            points.push_back(pointAt(i) +
                             osg::Vec3(0.5f, 0.5f, 0.5f) * static_cast<float>(variant));
    }
    return points;
}

/** The scene whose frames a subject's are held against; the subject itself for a floor. */
Scene floorOf(Scene s)
{
    switch (s) {
    case Scene::Feature:
    case Scene::FloorWithBound:
        return Scene::Floor;
    case Scene::Cloud:
        return Scene::CloudFloor;
    default:
        return s;
    }
}

/** Colours of points 0 to count - 1, packed, varying along the cube; variant 1 another set. */
const std::vector<osg::Vec4ub>& colours(long count, int variant)
{
    static std::vector<osg::Vec4ub> cache[2];
    std::vector<osg::Vec4ub>& out = cache[variant];
    if (static_cast<long>(out.size()) != count) {
        out.clear();
        for (long i = 0; i < count; ++i)
            out.push_back(osg::Vec4ub(static_cast<unsigned char>(i * 37 + variant * 128),
                                      static_cast<unsigned char>(255 - i % 256), variant ? 200 : 60,
                                      255));
    }
    return out;
}

/** The same geometry as a cloud's, built without it: points and a normalized colour a point. */
osg::ref_ptr<osg::Geometry> handBuiltColoured(long points)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    const std::vector<osg::Vec3>& xyz = positions(points, 0);
    geometry->setVertexArray(new osg::Vec3Array(xyz.begin(), xyz.end()));
    const std::vector<osg::Vec4ub>& rgba = colours(points, 0);
    osg::ref_ptr<osg::Vec4ubArray> colors = new osg::Vec4ubArray(rgba.begin(), rgba.end());
    colors->setNormalize(true);
    geometry->setColorArray(colors.get(), osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(
        new osg::DrawArrays(osg::PrimitiveSet::POINTS, 0, static_cast<GLsizei>(points)));
    return geometry;
}

/** The same geometry as a point set's, built without it: points, one colour, one normal. */
osg::ref_ptr<osg::Geometry> handBuilt(long points)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->reserve(static_cast<unsigned int>(points));
    for (long i = 0; i < points; ++i)
        vertices->push_back(pointAt(i));
    geometry->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    colors->push_back(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, -1.0f, 0.0f));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(
        new osg::DrawArrays(osg::PrimitiveSet::POINTS, 0, static_cast<GLsizei>(points)));
    return geometry;
}

/** Draws nothing; reads the name of the renderer the first time it is drawn. */
class RendererName : public osg::Drawable {
public:
    RendererName() { setUseDisplayList(false); }
    void drawImplementation(osg::RenderInfo&) const override
    {
        if (!name.empty()) return;
        const GLubyte* text = glGetString(GL_RENDERER);
        name = text ? reinterpret_cast<const char*>(text) : "unknown";
    }
    osg::BoundingBox computeBoundingBox() const override
    {
        return osg::BoundingBox(0, 0, 0, 1, 1, 1);
    }
    mutable std::string name;
};

/** A scene under measurement and the frame times it took. */
struct Subject {
    Config config;
    osg::ref_ptr<PointSet3D> set;
    osg::ref_ptr<PointCloud3D> cloud;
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
        const std::vector<osg::Vec3>& points = positions(options.points, 0);
        subject.set->addPoints(points.data(), static_cast<unsigned int>(points.size()));
        subject.geometry = subject.set->getDrawable(0)->asGeometry();
        subject.node = subject.set;
    } else if (subject.config.scene == Scene::Cloud) {
        subject.cloud = new PointCloud3D;
        const std::vector<osg::Vec3>& points = positions(options.points, 0);
        subject.cloud->addPoints(points.data(), colours(options.points, 0).data(),
                                 static_cast<unsigned int>(points.size()));
        subject.geometry = subject.cloud->getDrawable(0)->asGeometry();
        subject.node = subject.cloud;
    } else if (subject.config.scene == Scene::CloudFloor) {
        // With the cloud's state too: lighting off on the node.
        subject.geometry = handBuiltColoured(options.points);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(subject.geometry.get());
        geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        subject.node = geode;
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

/** Moves what the subject moves, then draws a frame; returns its time in ms. */
double frame(SceneHost& host, const Options& options, Subject& subject)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (subject.config.motion == Motion::Recolour) {
        // Every colour, between two sets in turn, in one call for the cloud and by hand for the
        // geometry, which then marks what a hand-written recolour would.
        const std::vector<osg::Vec4ub>& to = colours(options.points, subject.moved % 2 ? 0 : 1);
        if (subject.config.scene == Scene::Cloud) {
            subject.cloud->setPointColors(0, to.data(), static_cast<unsigned int>(to.size()));
        } else {
            osg::Vec4ubArray* colors =
                static_cast<osg::Vec4ubArray*>(subject.geometry->getColorArray());
            std::copy(to.begin(), to.end(), colors->begin());
            colors->dirty();
            subject.geometry->dirtyDisplayList();
        }
        ++subject.moved;
    } else if (subject.config.motion == Motion::All) {
        // Every point, between two sets of positions in turn, in one call for the point set and
        // by hand for the geometry, which then marks what a hand-written move would.
        const std::vector<osg::Vec3>& to = positions(options.points, subject.moved % 2 ? 0 : 1);
        if (subject.config.scene == Scene::Feature) {
            subject.set->setPointPositions(0, to.data(), static_cast<unsigned int>(to.size()));
        } else {
            osg::Vec3Array* vertices =
                static_cast<osg::Vec3Array*>(subject.geometry->getVertexArray());
            std::copy(to.begin(), to.end(), vertices->begin());
            vertices->dirty();
            subject.geometry->dirtyDisplayList();
            if (subject.config.scene == Scene::FloorWithBound) subject.geometry->dirtyBound();
        }
        ++subject.moved;
    } else if (subject.config.motion == Motion::One) {
        const unsigned int index = static_cast<unsigned int>(subject.moved * 7919 % options.points);
        const osg::Vec3 to = pointAt(index) + osg::Vec3(0.5f, 0.5f, 0.5f);
        if (subject.config.scene == Scene::Feature) {
            subject.set->changuePointPositionbyIndex(to, index);
        } else {
            osg::Vec3Array* vertices =
                static_cast<osg::Vec3Array*>(subject.geometry->getVertexArray());
            (*vertices)[index] = to;
            vertices->dirty();
            subject.geometry->dirtyDisplayList();
            if (subject.config.scene == Scene::FloorWithBound) subject.geometry->dirtyBound();
        }
        ++subject.moved;
    }
    host.renderFrames(1);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/** Times the subjects of one drawing mode and motion. They all stay in the scene, under a
 *  switch that shows one at a time, and take turns frame by frame, so that the machine's slow
 *  spells fall on all of them alike; their GL objects stay compiled between their turns. */
void runGroup(SceneHost& host, const Options& options, std::vector<Subject>& subjects)
{
    osg::ref_ptr<osg::Switch> root = new osg::Switch;
    for (Subject& subject : subjects) {
        build(subject, options);
        root->addChild(subject.node.get(), false);
    }
    host.addNode(root.get());
    for (std::size_t k = 0; k < subjects.size(); ++k) {
        root->setSingleChildOn(static_cast<unsigned int>(k));
        for (int i = 0; i < options.warmup; ++i)
            frame(host, options, subjects[k]);
    }
    for (int round = 0; round < options.rounds; ++round) {
        std::vector<std::vector<double>> times(subjects.size());
        for (int i = 0; i < options.frames; ++i) {
            for (std::size_t j = 0; j < subjects.size(); ++j) {
                const std::size_t k = i % 2 ? subjects.size() - 1 - j : j;
                root->setSingleChildOn(static_cast<unsigned int>(k));
                times[k].push_back(frame(host, options, subjects[k]));
            }
        }
        for (std::size_t k = 0; k < subjects.size(); ++k) {
            subjects[k].roundMedians.push_back(median(times[k]));
            subjects[k].times.insert(subjects[k].times.end(), times[k].begin(), times[k].end());
        }
    }
    host.removeNode(root.get());
    // The scenes go with the subjects' references: drop them before the next group is built,
    // and let one frame give their GL objects back.
    for (Subject& subject : subjects) {
        subject.node = nullptr;
        subject.geometry = nullptr;
        subject.set = nullptr;
        subject.cloud = nullptr;
    }
    root = nullptr;
    host.renderFrames(1);
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long value = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--points"))
            options.points = value;
        else if (!std::strcmp(argv[i], "--frames"))
            options.frames = static_cast<int>(value);
        else if (!std::strcmp(argv[i], "--rounds"))
            options.rounds = static_cast<int>(value);
        else if (!std::strcmp(argv[i], "--warmup"))
            options.warmup = static_cast<int>(value);
        else if (!std::strcmp(argv[i], "--size"))
            options.size = static_cast<int>(value);
        else if (!std::strcmp(argv[i], "--host-point-state"))
            options.hostPointState = value != 0;
        else {
            std::fprintf(stderr, "frame_bench: unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return options;
}

void report(const std::vector<Subject>& subjects)
{
    for (const Subject& subject : subjects) {
        const Config& config = subject.config;
        const double m = median(subject.times);
        const auto [lo, hi] =
            std::minmax_element(subject.roundMedians.begin(), subject.roundMedians.end());
        char what[96], figure[32], spread[32], reference[64] = "", ratio[32] = "", goal[32] = "";
        std::snprintf(what, sizeof what, "%s, %s, %s", name(config.scene),
                      config.draw == Draw::DisplayList ? "DL" : "VBO", name(config.motion));
        std::snprintf(figure, sizeof figure, "%.2f ms", m);
        std::snprintf(spread, sizeof spread, "%.2f-%.2f", *lo, *hi);
        // The floor is the hand-built geometry of the same arrays in the same drawing mode and
        // motion.
        const Scene floor = floorOf(config.scene);
        for (const Subject& other : subjects) {
            if (config.scene == floor || other.config.scene != floor ||
                other.config.draw != config.draw || other.config.motion != config.motion)
                continue;
            // The ratio is taken round by round, between frames that took turns, then the
            // median of those; the reference shows the lowest and highest round.
            std::vector<double> ratios;
            for (std::size_t r = 0; r < subject.roundMedians.size(); ++r)
                ratios.push_back(subject.roundMedians[r] / other.roundMedians[r]);
            const double q = median(ratios);
            const auto [qlo, qhi] = std::minmax_element(ratios.begin(), ratios.end());
            std::snprintf(reference, sizeof reference, "%.2f ms hand-built, %.2f-%.2fx",
                          median(other.times), *qlo, *qhi);
            std::snprintf(ratio, sizeof ratio, "%.2fx", q);
            if (config.scene == Scene::Feature || config.scene == Scene::Cloud)
                std::snprintf(goal, sizeof goal, "%s", q <= 1.1 ? "<=1.1x met" : "<=1.1x MISSED");
        }
        std::printf("| %-6s | %-52s | %12s | %-17s | %-32s | %-8s | %-14s |\n", "frame", what,
                    figure, spread, reference, ratio, goal);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    try {
        SceneHost host(options.size, options.size);
        // One pixel a point: the rasteriser's share of a frame stays small beside the vertices'.
        // The host's osg::Point, even at one pixel, sends Mesa's llvmpipe down a path several
        // times slower for every point, which would bury the difference under measurement; the
        // scene is drawn with GL's default point state unless --host-point-state 1 is given.
        host.setPointSize(1.0f);
        if (!options.hostPointState)
            host.root()->getOrCreateStateSet()->removeAttribute(osg::StateAttribute::POINT);
        host.lookAt(osg::Vec3d(50, -180, 150), osg::Vec3d(50, 50, 50), osg::Vec3d(0, 0, 1), 40.0);
        osg::ref_ptr<RendererName> renderer = new RendererName;
        osg::ref_ptr<osg::Geode> probe = new osg::Geode;
        probe->addDrawable(renderer.get());
        host.addNode(probe.get());
        host.renderFrames(1);
        host.removeNode(probe.get());

        std::vector<Subject> subjects;
        for (Draw draw : {Draw::DisplayList, Draw::VertexBufferObject}) {
            for (Motion motion : {Motion::Static, Motion::One, Motion::All}) {
                std::vector<Subject> group;
                for (Scene scene : {Scene::Feature, Scene::Floor, Scene::FloorWithBound}) {
                    if (scene == Scene::FloorWithBound && motion == Motion::Static) continue;
                    group.push_back(Subject());
                    group.back().config = {scene, draw, motion};
                }
                runGroup(host, options, group);
                subjects.insert(subjects.end(), group.begin(), group.end());
            }
            for (Motion motion : {Motion::Static, Motion::Recolour}) {
                std::vector<Subject> group(2);
                group[0].config = {Scene::Cloud, draw, motion};
                group[1].config = {Scene::CloudFloor, draw, motion};
                runGroup(host, options, group);
                subjects.insert(subjects.end(), group.begin(), group.end());
            }
        }

        std::printf("frame time: %ld points, %dx%d pbuffer of the scene host, %s, "
                    "%d rounds of %d frames each, taking turns, after %d of warm-up\n",
                    options.points, options.size, options.size,
                    options.hostPointState ? "host's osg::Point at 1 pixel" : "GL's default points",
                    options.rounds, options.frames, options.warmup);
        std::printf("GL_RENDERER: %s\n", renderer->name.c_str());
        report(subjects);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
