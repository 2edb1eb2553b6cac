#ifndef ZEL_LIBVELKREADERS_POINTCLOUDFILES
#define ZEL_LIBVELKREADERS_POINTCLOUDFILES 1

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <osg/Vec3>
#include <osg/Vec4ub>
#include <osg/ref_ptr>

#include <velkfeatures/pointcloud3D.h>

#include "velkreaders_export.h"

namespace zel {
namespace libvelkreaders {

/** The layouts that the writer writes. The reader takes every one of them, and PCD's
 *  binary_compressed too, telling them apart by the file's first line. */
enum class CloudFileFormat {
    PlyAscii = 0,
    PlyBinaryLittleEndian = 1,
    PlyBinaryBigEndian = 2,
    PcdAscii = 3,
    PcdBinary = 4,
    Text = 5
};

/** A file that cannot be read or written: what() names the file, then the fault. */
class VELKREADERS_EXPORT CloudFileError : public std::runtime_error {
public:
    CloudFileError(const std::string& path, const std::string& fault);

    /** The fault alone, without the file's name. */
    const std::string& fault() const { return _fault; }

private:
    std::string _fault;
};

/** A read that its progress callback stopped. */
class VELKREADERS_EXPORT CloudReadCancelled : public CloudFileError {
public:
    using CloudFileError::CloudFileError;
};

/** The points of a file: a position each, and a packed colour each when the file has colours
 *  (colors is empty when it has none). */
struct CloudData {
    std::vector<osg::Vec3> positions;
    std::vector<osg::Vec4ub> colors;
};

/** Called as a read goes on with the bytes read so far and the file's size; returning false
 *  stops the read, which then throws CloudReadCancelled. */
using CloudProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

/** Reads the points of a PLY, PCD or text file. Throws CloudFileError naming the file and the
 *  fault for a file that cannot be read or is not a whole cloud file, and CloudReadCancelled when
 *  progress returns false; nothing of a failed read is kept. */
VELKREADERS_EXPORT CloudData readCloudData(const std::string& path,
                                           const CloudProgress& progress = CloudProgress());

/** Reads a file as readCloudData does into a new cloud, returned only once it holds every point;
 *  points of a file without colours take the cloud's own colour. */
VELKREADERS_EXPORT osg::ref_ptr<libvelkfeatures::PointCloud3D>
readPointCloud(const std::string& path, const CloudProgress& progress = CloudProgress());

/** Writes count points, with their colours unless colors is null, in the given layout. The file
 *  appears whole or not at all: it is written beside its place under a temporary name and then
 *  renamed. Throws CloudFileError when it cannot be written. */
VELKREADERS_EXPORT void writeCloudData(const std::string& path, CloudFileFormat format,
                                       const osg::Vec3* positions, const osg::Vec4ub* colors,
                                       std::size_t count);

/** Writes the points of a cloud and their colours, as writeCloudData does. */
VELKREADERS_EXPORT void writePointCloud(const std::string& path, CloudFileFormat format,
                                        const libvelkfeatures::PointCloud3D& cloud);

} // namespace libvelkreaders
} // namespace zel

#endif
