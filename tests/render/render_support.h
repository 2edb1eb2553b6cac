#ifndef VELK_TESTS_RENDER_SUPPORT
#define VELK_TESTS_RENDER_SUPPORT 1

// What the rendering tests share: a host with a fixed orthographic view and point size, and
// checks on small neighbourhoods of the read-back frame.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/NodeVisitor>
#include <osg/Vec3d>
#include <osg/Vec4>
#include <osg/ref_ptr>
#include <osgDB/ReadFile>
#include <unistd.h>

#include "SceneHost.h"

namespace velk_render_test {

using zel::scenehost::SceneHost;

constexpr int kSize = 256;           // frame width and height in pixels
constexpr float kPointSize = 9.0f;   // odd, so that a point covers its centre pixel symmetrically
constexpr double kHalfExtent = 10.0; // the view shows -10..10 in x and y around its centre

inline void lookAtOrtho(SceneHost& host, double cx, double cy)
{
    host.setViewProjection(
        osg::Matrixd::lookAt(osg::Vec3d(cx, cy, 50.0), osg::Vec3d(cx, cy, 0.0),
                             osg::Vec3d(0, 1, 0)),
        osg::Matrixd::ortho(-kHalfExtent, kHalfExtent, -kHalfExtent, kHalfExtent, 1.0, 100.0));
}

/** The host of this test program, made on first use and then reset for each test: no nodes,
 *  lighting off, black background, 9-pixel points, and a view down -z at (cx, cy) through an
 *  orthographic box 20 units wide, so that one scene unit is 12.8 pixels. Null, with a failure
 *  that says why, when no OpenGL context can be made: rendering tests never skip.
 *
 *  One host serves every test because opening and closing a pbuffer connection per test makes
 *  Xvfb refuse connections now and then. */
inline SceneHost* makeHost(double cx = 0.0, double cy = 0.0)
{
    static std::unique_ptr<SceneHost> host;
    static std::string failure;
    if (!host && failure.empty()) {
        try {
            host = std::make_unique<SceneHost>(kSize, kSize);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!host) {
        ADD_FAILURE() << "no OpenGL context for rendering tests: " << failure;
        return nullptr;
    }
    host->removeAllNodes();
    host->setLighting(false);
    host->setPointSize(kPointSize);
    host->setBackground(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    lookAtOrtho(*host, cx, cy);
    return host.get();
}

/** An 8-bit colour from a float one. */
inline osg::Vec4ub toBytes(const osg::Vec4& c)
{
    auto byte = [](float v) {
        return static_cast<unsigned char>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f);
    };
    return osg::Vec4ub(byte(c.r()), byte(c.g()), byte(c.b()), byte(c.a()));
}

inline bool near(const osg::Vec4ub& a, const osg::Vec4ub& b, int tolerance = 8)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

inline std::string str(const osg::Vec4ub& c)
{
    std::ostringstream out;
    out << "(" << int(c.r()) << ", " << int(c.g()) << ", " << int(c.b()) << ")";
    return out.str();
}

/** How many pixels of the (2r+1)^2 square centred on (x, y) are near colour. */
inline int countNear(const SceneHost& host, int x, int y, int r, const osg::Vec4ub& colour,
                     int tolerance = 8)
{
    int n = 0;
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i)
            if (near(host.pixel(i, j), colour, tolerance)) ++n;
    return n;
}

/** How many pixels of the whole frame are near colour. */
inline int countInFrame(const SceneHost& host, const osg::Vec4ub& colour, int tolerance = 8)
{
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (near(host.pixel(x, y), colour, tolerance)) ++n;
    return n;
}

/** Checks that the 5x5 square around where world lands is wholly of colour (a 9-pixel point
 *  covers it with 2 pixels to spare each side). */
inline ::testing::AssertionResult drawsAt(const SceneHost& host, const osg::Vec3d& world,
                                          const osg::Vec4& colour)
{
    osg::Vec3d w = host.project(world);
    int x = int(w.x()), y = int(w.y());
    osg::Vec4ub want = toBytes(colour);
    int n = countNear(host, x, y, 2, want);
    if (n == 25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "around pixel (" << x << ", " << y << ") of scene point (" << world.x() << ", "
           << world.y() << ", " << world.z() << ") only " << n << " of 25 pixels are " << str(want)
           << "; the centre is " << str(host.pixel(x, y));
}

/** Checks that each place shows one point of colour (at least 7x7 pixels of it within 6 pixels
 *  of where the place lands) and that the frame holds no pixel of colour anywhere else. */
template <class Places>
inline ::testing::AssertionResult drawsPointsAt(const SceneHost& host, const Places& places,
                                                const osg::Vec4& colour)
{
    osg::Vec4ub want = toBytes(colour);
    int near_places = 0;
    std::ostringstream missing;
    for (const auto& place : places) {
        osg::Vec3d w = host.project(osg::Vec3d(place));
        int n = countNear(host, int(w.x()), int(w.y()), 6, want);
        if (n < 49) missing << " (" << place.x() << ", " << place.y() << ") has " << n << ";";
        near_places += n;
    }
    int all = countInFrame(host, want);
    if (missing.str().empty() && all == near_places) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "points of " << str(want) << ":" << missing.str() << " pixels of that colour: " << all
           << " in the frame, " << near_places << " near the " << places.size() << " places";
}

/** Checks that nothing but background lies within 6 pixels of where world lands. */
inline ::testing::AssertionResult emptyAt(const SceneHost& host, const osg::Vec3d& world)
{
    osg::Vec3d w = host.project(world);
    int x = int(w.x()), y = int(w.y());
    int n = countNear(host, x, y, 6, osg::Vec4ub(0, 0, 0, 255), 0);
    if (n == 13 * 13) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "around pixel (" << x << ", " << y << ") of scene point (" << world.x() << ", "
           << world.y() << ", " << world.z() << ") " << 13 * 13 - n
           << " of 169 pixels are not background; the centre is " << str(host.pixel(x, y));
}

/** How a geometry is sent to OpenGL: the two roads that every update must reach the frame by. */
enum class Upload { DisplayList, VertexBufferObject };

inline void PrintTo(Upload upload, std::ostream* out)
{
    *out << (upload == Upload::DisplayList ? "display list" : "vertex buffer object");
}

/** The name of a test instantiated with an Upload. */
inline std::string uploadName(const ::testing::TestParamInfo<Upload>& info)
{
    return info.param == Upload::DisplayList ? "DisplayList" : "VertexBufferObject";
}

/** Makes geometry draw by display list or by vertex buffer objects. */
inline void useUpload(osg::Geometry& geometry, Upload upload)
{
    const bool vbo = upload == Upload::VertexBufferObject;
    geometry.setUseDisplayList(!vbo);
    geometry.setUseVertexBufferObjects(vbo);
}

/** The host's scene written to a file named after name and read back through osgDB; null, with
 *  a failure, when either fails. */
inline osg::ref_ptr<osg::Node> writtenScene(const SceneHost& host, const std::string& name)
{
    const std::string path =
        ::testing::TempDir() + name + "_" + std::to_string(::getpid()) + ".osgt";
    if (!host.writeScene(path)) {
        ADD_FAILURE() << "the scene was not written to " << path;
        return nullptr;
    }
    osg::ref_ptr<osg::Node> read = osgDB::readRefNodeFile(path);
    std::remove(path.c_str());
    if (!read) ADD_FAILURE() << "the written scene " << path << " does not read back";
    return read;
}

/** The first geometry below node, wherever a writer put it; null when there is none. */
inline osg::Geometry* firstGeometry(osg::Node& node)
{
    struct FindGeometry : osg::NodeVisitor {
        FindGeometry() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Geometry& geometry) override
        {
            if (!found) found = &geometry;
        }
        osg::Geometry* found = nullptr;
    } find;
    node.accept(find);
    return find.found;
}

} // namespace velk_render_test

#endif
