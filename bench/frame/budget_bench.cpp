// A point cloud past its point budget against a cloud of the budget's size, drawn offscreen
// through the scene host beside each other in one run: the first frame (the budget's order built
// in it), frames whose view moves each time (each draws the budget), the frames that a resting
// view takes to reach every point, and the pixels that the budget's first frame lights of those
// that every point lights.
//
//   velk_bench_budget [--points N] [--budget N] [--frames N] [--size PIXELS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include <osg/Matrixd>
#include <osg/ref_ptr>

#include "SceneHost.h"
#include "features/pointBudget.h"
#include "features/pointcloud3D.h"

using zel::libvelkfeatures::PointCloud3D;
using zel::libvelkfeatures::run::BudgetGeometry;
using zel::scenehost::SceneHost;

namespace {

struct Options {
    long points = 10000000;
    long budget = 1000000;
    int frames = 5;
    int size = 512;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/** A view down -z onto the cube -1..1, shifted by dx. */
void look(SceneHost& host, double dx)
{
    host.setViewProjection(
        osg::Matrixd::lookAt(osg::Vec3d(dx, 0, 5), osg::Vec3d(dx, 0, 0), osg::Vec3d(0, 1, 0)),
        osg::Matrixd::ortho(-1.2, 1.2, -1.2, 1.2, 1, 10));
}

/** A cloud of points at random in the cube -1..1, each in its own colour. */
osg::ref_ptr<PointCloud3D> cloudOf(long points)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> along(-1.0f, 1.0f), shade(0.3f, 1.0f);
    std::vector<osg::Vec3> xyz(points);
    std::vector<osg::Vec4> rgba(points);
    for (long i = 0; i < points; ++i) {
        xyz[i].set(along(random), along(random), along(random));
        rgba[i].set(shade(random), shade(random), shade(random), 1.0f);
    }
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    cloud->addPoints(xyz.data(), rgba.data(), static_cast<unsigned int>(points));
    return cloud;
}

std::vector<bool> lit(const SceneHost& host, int size)
{
    std::vector<bool> out(std::size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const osg::Vec4ub p = host.pixel(x, y);
            out[std::size_t(y) * size + x] = p.r() > 16 || p.g() > 16 || p.b() > 16;
        }
    return out;
}

struct Row {
    double first = 0, moving = 0, restMean = 0;
    int restFrames = 0;
};

/** Draws cloud (alone in the host) as the figures need: the first frame, frames that move the
 *  view, then frames at rest until every point is drawn. */
Row measure(SceneHost& host, PointCloud3D& cloud, const Options& options)
{
    BudgetGeometry* geometry = dynamic_cast<BudgetGeometry*>(cloud.getDrawable(0));
    Row row;
    host.removeAllNodes();
    host.addNode(&cloud);
    look(host, 0.0);
    auto start = std::chrono::steady_clock::now();
    host.render();
    row.first = seconds(start);
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < options.frames; ++f) {
        look(host, (f % 2 ? 1 : -1) * 1e-4);
        host.render();
    }
    row.moving = seconds(start) / options.frames;
    start = std::chrono::steady_clock::now();
    do {
        host.render();
        ++row.restFrames;
    } while (geometry && geometry->drawnPoints() < cloud.getNumPoints() && row.restFrames < 1000);
    row.restMean = seconds(start) / row.restFrames;
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long value = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--points"))
            options.points = value;
        else if (!std::strcmp(argv[i], "--budget"))
            options.budget = value;
        else if (!std::strcmp(argv[i], "--frames"))
            options.frames = int(value);
        else if (!std::strcmp(argv[i], "--size"))
            options.size = int(value);
        else {
            std::fprintf(stderr,
                         "usage: %s [--points N] [--budget N] [--frames N] [--size PIXELS]\n",
                         argv[0]);
            return 2;
        }
    }
    try {
        SceneHost host(options.size, options.size);
        host.setLighting(false);
        host.setBackground(osg::Vec4(0, 0, 0, 1));

        osg::ref_ptr<PointCloud3D> large = cloudOf(options.points);
        osg::ref_ptr<PointCloud3D> small = cloudOf(options.budget);

        // The pixels that every point of the large cloud lights, then those of its budget.
        host.addNode(large.get());
        look(host, 0.0);
        host.render();
        const std::vector<bool> full = lit(host, options.size);
        large->setPointBudget(options.budget);
        look(host, 0.5);
        host.render(); // the order is built here
        look(host, 0.0);
        host.render();
        const std::vector<bool> budgeted = lit(host, options.size);
        std::size_t all = 0, kept = 0;
        for (std::size_t i = 0; i < full.size(); ++i) {
            all += full[i];
            kept += full[i] && budgeted[i];
        }
        large->setPointBudget(0);

        large->setPointBudget(options.budget); // the order built again in the measured frame
        const Row budget = measure(host, *large, options);
        const Row plain = measure(host, *small, options);

        std::printf("%ld points, budget %ld, %dx%d pixels, %d moving frames\n", options.points,
                    options.budget, options.size, options.size, options.frames);
        std::printf("%-34s %12s %14s %16s %14s\n", "cloud", "first (ms)", "moving (ms)",
                    "rest frames", "rest mean (ms)");
        const std::string budgetName =
            std::to_string(options.points) + " points, budget " + std::to_string(options.budget);
        const std::string plainName = std::to_string(options.budget) + " points, no budget";
        std::printf("%-34s %12.1f %14.1f %16d %14.1f\n", budgetName.c_str(), budget.first * 1e3,
                    budget.moving * 1e3, budget.restFrames, budget.restMean * 1e3);
        std::printf("%-34s %12.1f %14.1f %16d %14.1f\n", plainName.c_str(), plain.first * 1e3,
                    plain.moving * 1e3, plain.restFrames, plain.restMean * 1e3);
        std::printf("moving frame, budgeted / plain: %.2fx\n", budget.moving / plain.moving);
        std::printf("budget's first frame lights %zu of the %zu pixels that every point lights "
                    "(%.2f%%)\n",
                    kept, all, all ? 100.0 * double(kept) / double(all) : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velk_bench_budget: %s\n", e.what());
        return 1;
    }
    return 0;
}
