// Reading point-cloud files: 10^7 points of binary PLY and PCD read into a PointCloud3D (the read
// plus the copy into the cloud), beside the Point Cloud Library's own load of the same file into
// its own cloud when the benchmark is built with it; and text files in MB/s. Each figure is the
// best of a few rounds taken in turn, with the file in the page cache. It prints figures and
// fails on no time.
//   velk_bench_readers [points] [rounds] [folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <velkreaders/pointCloudFiles.h>

#ifdef VELK_BENCH_PCL
#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_types.h>
#endif

using namespace zel::libvelkreaders;

namespace {

double seconds(const std::function<void()>& run)
{
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double fileMB(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size / 1e6 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string folder = argc > 3 ? argv[3] : "/tmp";
    std::mt19937 random(1);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::vector<osg::Vec3> positions(n);
    std::vector<osg::Vec4ub> colors(n);
    for (std::size_t i = 0; i < n; ++i) {
        positions[i].set(coordinate(random), coordinate(random), coordinate(random));
        colors[i].set(random() & 255, random() & 255, random() & 255, 255);
    }
    const struct {
        const char* name;
        CloudFileFormat format;
        const char* file;
    } files[] = {{"PLY binary", CloudFileFormat::PlyBinaryLittleEndian, "velk-bench-readers.ply"},
                 {"PCD binary", CloudFileFormat::PcdBinary, "velk-bench-readers.pcd"},
                 {"text x y z r g b", CloudFileFormat::Text, "velk-bench-readers.txt"}};
    std::printf("%zu points, best of %d rounds\n", n, rounds);
    std::printf("| file | size | libvelkreaders (read + copy into PointCloud3D) | PCL load into "
                "its cloud | ratio | MB/s |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const auto& f : files) {
        std::string path = folder + "/" + f.file;
        writeCloudData(path, f.format, positions.data(), colors.data(), n);
        double ours = 1e30, theirs = 1e30;
        for (int r = 0; r < rounds; ++r) {
            ours = std::min(ours, seconds([&] {
                                osg::ref_ptr<zel::libvelkfeatures::PointCloud3D> cloud =
                                    readPointCloud(path);
                                if (cloud->getNumPoints() != n) std::abort();
                            }));
#ifdef VELK_BENCH_PCL
            if (f.format == CloudFileFormat::Text) continue;
            theirs = std::min(theirs, seconds([&] {
                                  pcl::PointCloud<pcl::PointXYZRGBA> cloud;
                                  int status = f.format == CloudFileFormat::PcdBinary
                                                   ? pcl::io::loadPCDFile(path, cloud)
                                                   : pcl::io::loadPLYFile(path, cloud);
                                  if (status != 0 || cloud.size() != n) std::abort();
                              }));
#endif
        }
        double mb = fileMB(path);
        char pcl[64] = "-", ratio[32] = "-";
        if (theirs < 1e30) {
            std::snprintf(pcl, sizeof pcl, "%.3f s", theirs);
            std::snprintf(ratio, sizeof ratio, "%.2fx", ours / theirs);
        }
        std::printf("| %s | %.1f MB | %.3f s | %s | %s | %.0f |\n", f.name, mb, ours, pcl, ratio,
                    mb / ours);
        std::remove(path.c_str());
    }
    return 0;
}
