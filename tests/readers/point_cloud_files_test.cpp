// Reading and writing point-cloud files: every layout read from fixtures the test writes byte by
// byte, written and read back exactly, damaged files refused with the file's name, a loop of
// randomly damaged files with no crash, and progress and cancellation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <velkreaders/pointCloudFiles.h>

using namespace zel::libvelkreaders;

namespace {

/** A folder of its own for each test, removed with its files at the end. */
class Folder {
public:
    // Creates a fresh directory with mkdtemp, so tests running at the same time do not share
    // files.
    Folder()
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/velkreaders-XXXXXX";
        _path = ::mkdtemp(name);
    }
    // A recursive removal also takes the directories and the FIFO that some tests create here,
    // which deleting named files would leave behind.
    ~Folder() { std::system(("rm -rf '" + _path + "'").c_str()); }
    // An empty name gives the folder's path with a trailing slash, which openFilesIn uses as a
    // prefix and WriteThatFailsLeavesNoFile as the directory to list.
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Replaces whatever the path held before, which the loop over damaged files relies on because it
// writes to one path every round.
void writeFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that dies at the end of this statement, so the bytes are flushed
    // and the file closed before a reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/** Bytes of a value, little or big endian. */
template <class T> std::string bytesOf(T value, bool big)
{
    std::string s(sizeof(T), '\0');
    // This copies in the host's byte order, so the result is little endian on a little-endian
    // host; reversing it then gives big endian. There an int32 of 1 becomes 01 00 00 00, or 00 00
    // 00 01 when big is set.
    std::memcpy(&s[0], &value, sizeof(T));
    if (big) std::reverse(s.begin(), s.end());
    return s;
}

// The points every fixture holds: positions that floats hold exactly and others that they do not.
const std::vector<osg::Vec3> points = {
    {0.5f, -1.25f, 3.0f}, {1e-7f, 12345.678f, -0.1f}, {-2.0f, 0.0f, 7.75f}};
// Alpha is 255 throughout because the fixtures compared with these colours store only red, green
// and blue, and the reader is expected to fill in an opaque alpha.
const std::vector<osg::Vec4ub> colors = {{255, 0, 10, 255}, {1, 128, 254, 255}, {0, 0, 0, 255}};
// The same red, green and blue as above with alphas of 0, 77 and 255, so a reader that drops alpha
// or forces it opaque fails on the first two points.
const std::vector<osg::Vec4ub> colorsWithAlpha = {
    {255, 0, 10, 0}, {1, 128, 254, 77}, {0, 0, 0, 255}};

// Nine significant digits are enough to tell any two floats apart, so a value printed here and
// parsed correctly gives the same float back; 0.1f prints as 0.100000001.
std::string text(float v)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.9g", v);
    return s;
}

// Builds the header and then the body in the order the header declares: two face lists, then three
// vertex records of 4 + 8 + 4 + 4 + 3 = 23 bytes.
std::string plyBinary(bool big)
{
    // A face element before the vertices, with a list, which the reader skips; a property that it
    // ignores between x, y, z and the colours.
    std::string h =
        std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
        " 1.0\ncomment a fixture\nelement face 2\nproperty list uchar int vertex_indices\n"
        "element vertex 3\nproperty float x\nproperty double y\nproperty float z\n"
        "property float nx\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
        "end_header\n";
    // The two lists differ in length, 13 bytes for three indices and 5 bytes for one, so a reader
    // has to take each count byte into account to find where the vertices begin.
    h += bytesOf<std::uint8_t>(3, big) + bytesOf<std::int32_t>(0, big) +
         bytesOf<std::int32_t>(1, big) + bytesOf<std::int32_t>(2, big);
    h += bytesOf<std::uint8_t>(1, big) + bytesOf<std::int32_t>(2, big);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // y is written as a double to match its declared type. Widening a float is exact, so
        // narrowing it again must give the original value.
        h += bytesOf(points[i].x(), big) + bytesOf(double(points[i].y()), big) +
             bytesOf(points[i].z(), big);
        // The value of nx, which belongs to no expected result; a reader that misjudges its width
        // takes the colours from the wrong bytes.
        h += bytesOf(9.5f, big);
        h += std::string(reinterpret_cast<const char*>(colors[i].ptr()), 3);
    }
    return h;
}

// An ASCII PLY with CRLF line ends and colours as fractions from 0 to 1, followed by a line that
// is no vertex and must not make the read fail.
std::string plyAsciiFloatColours()
{
    std::string h =
        "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
        "property float z\r\nproperty float red\r\nproperty float green\r\nproperty float blue\r\n"
        "property float alpha\r\nend_header\r\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        h += text(points[i].x()) + " " + text(points[i].y()) + " " + text(points[i].z());
        // Each byte is divided by 255, so the blue of 10 is written as 0.0392156877; the
        // ply_ascii_short_line case searches for exactly that text. The reader has to round back
        // to the same byte.
        for (int k = 0; k < 4; ++k)
            h += " " + text(colorsWithAlpha[i][k] / 255.0f);
        h += "\r\n";
    }
    return h + "element after the vertices is never read\n";
}

// Ends before the DATA line so that the binary and the compressed fixture can each add their own.
// One record takes 4 + 4 + 4 + 2 + 4 = 18 bytes, and the two-byte field leaves rgba off a
// four-byte boundary.
const char* pcdHeader =
    "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n"
    "FIELDS x y z intensity rgba\nSIZE 4 4 4 2 4\nTYPE F F F U U\nCOUNT 1 1 1 1 1\n"
    "WIDTH 3\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 3\n";

// Packs alpha into the top byte, then red, green and blue: {1, 128, 254, 77} becomes 0x4D0180FE.
std::uint32_t rgba(const osg::Vec4ub& c)
{
    return std::uint32_t(c.a()) << 24 | std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 |
           c.b();
}

std::string pcdAscii()
{
    // rgb packed in a float, as most PCD writers write it.
    std::string h =
        "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n"
        "WIDTH 3\nHEIGHT 1\nPOINTS 3\nDATA ascii\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Alpha is cleared because the bits are about to be printed as a float. With it, the first
        // colour would be 0xFFFF000A, which is a NaN, and its bits would not survive as decimal
        // text.
        std::uint32_t bits = rgba(colors[i]) & 0xffffff;
        float f;
        // Copies the bit pattern; a conversion would turn the integer into a float of the same
        // numeric value and lose the packed bytes.
        std::memcpy(&f, &bits, 4);
        char s[64];
        std::snprintf(s, sizeof s, "%.9g", f);
        h += text(points[i].x()) + " " + text(points[i].y()) + " " + text(points[i].z()) + " " + s +
             "\n";
    }
    return h;
}

// Point after point, 18 bytes each and 54 in all, in the field order of pcdHeader. The 7 fills
// intensity, which no test expects back.
std::string pcdBinaryData()
{
    std::string d;
    for (std::size_t i = 0; i < points.size(); ++i)
        d += bytesOf(points[i].x(), false) + bytesOf(points[i].y(), false) +
             bytesOf(points[i].z(), false) + bytesOf<std::uint16_t>(7, false) +
             bytesOf(rgba(colorsWithAlpha[i]), false);
    return d;
}

std::string pcdBinary()
{
    return std::string(pcdHeader) + "DATA binary\n" + pcdBinaryData();
}

/** LZF as the PCD format compresses: literal runs and back references found by a plain search. */
std::string lzf(const std::string& in)
{
    // literal collects bytes that no back reference covers; they reach out only through flush.
    std::string out, literal;
    auto flush = [&] {
        // A control byte below 32 announces a run of that value plus one literal bytes, so a run
        // holds at most 32 and longer ones are split: 40 bytes become runs of 32 and 8.
        for (std::size_t i = 0; i < literal.size(); i += 32) {
            std::string run = literal.substr(i, 32);
            out += char(run.size() - 1);
            out += run;
        }
        literal.clear();
    };
    for (std::size_t i = 0; i < in.size();) {
        std::size_t best = 0, distance = 0;
        // An offset has 13 bits, five in the control byte and eight in a byte of its own, which
        // reaches back 8192 bytes at most.
        for (std::size_t from = i > 8192 ? i - 8192 : 0; from < i; ++from) {
            std::size_t len = 0;
            // The match may run on past i into the bytes it is itself producing, so a decoder has
            // to copy byte by byte. The cap of 264 is the longest length the format can hold: 2 +
            // 7 + 255.
            while (i + len < in.size() && len < 264 && in[from + len] == in[i + len])
                ++len;
            // Only a strictly longer match replaces the best one, so among equal lengths the
            // farthest is kept.
            if (len > best) best = len, distance = i - from;
        }
        // A match of two bytes would be stored with length 0, and its control byte would then read
        // as a literal run.
        if (best < 3) {
            literal += in[i++];
            continue;
        }
        // Pending literals come before the reference in the input, so they have to be written
        // first.
        flush();
        // Lengths are stored less 2 and distances less 1. A match of 5 bytes at distance 300 gives
        // len 3 and d 299, written as the bytes 97 (3 << 5 | 1) and 43.
        std::size_t len = best - 2, d = distance - 1;
        if (len < 7) {
            out += char(len << 5 | d >> 8);
        } else {
            // A 7 in the top three bits says that another length byte follows. It stands between
            // the control byte and the low byte of the offset.
            out += char(7 << 5 | d >> 8);
            out += char(len - 7);
        }
        out += char(d & 255);
        i += best;
    }
    // Input that ends in literals would lose them without this last flush.
    flush();
    return out;
}

std::string pcdCompressed()
{
    // Field-major: every x, then every y, and so on.
    std::string raw;
    // Fields 0 to 2 are x, y and z, 3 is intensity and 4 is rgba, matching FIELDS in pcdHeader.
    for (int f = 0; f < 5; ++f)
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (f < 3)
                raw += bytesOf(points[i][f], false);
            else if (f == 3)
                raw += bytesOf<std::uint16_t>(7, false);
            else
                raw += bytesOf(rgba(colorsWithAlpha[i]), false);
        }
    std::string packed = lzf(raw);
    // The compressed size comes first and the raw size second, both little endian. The raw size is
    // 54, which the pcd_compressed_raw_size_lies case looks for and changes to 55.
    return std::string(pcdHeader) + "DATA binary_compressed\n" +
           bytesOf<std::uint32_t>(packed.size(), false) +
           bytesOf<std::uint32_t>(raw.size(), false) + packed;
}

// Starts with a comment and an empty line, which the reader must skip, and separates values by a
// comma and space, by a tab and by spaces within one line.
std::string textBytes()
{
    std::string t = "# x y z r g b\n\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        t += text(points[i].x()) + ", " + text(points[i].y()) + "\t" + text(points[i].z()) + " " +
             std::to_string(colors[i].r()) + " " + std::to_string(colors[i].g()) + " " +
             std::to_string(colors[i].b()) + "\n";
    return t;
}

// Seven values a line, with the colours as fractions and alpha last.
std::string textFloatColours()
{
    std::string t;
    for (std::size_t i = 0; i < points.size(); ++i)
        t += text(points[i].x()) + " " + text(points[i].y()) + " " + text(points[i].z()) + " " +
             text(colorsWithAlpha[i].r() / 255.0f) + " " + text(colorsWithAlpha[i].g() / 255.0f) +
             " " + text(colorsWithAlpha[i].b() / 255.0f) + " " +
             text(colorsWithAlpha[i].a() / 255.0f) + "\n";
    return t;
}

std::string textNoColours()
{
    std::string t;
    for (const osg::Vec3& p : points)
        t += text(p.x()) + " " + text(p.y()) + " " + text(p.z()) + "\n";
    return t;
}

// One valid file together with what reading it must give; the positions are those of points for
// every fixture.
struct Fixture {
    const char* name;
    std::string bytes;
    // Points at one of the vectors above, which live as long as the program, so copies of a
    // Fixture can share it.
    const std::vector<osg::Vec4ub>* colors; // null: the file has none
};

// The names also serve as file names and carry no extension, so the reader cannot rely on one to
// tell the formats apart.
std::vector<Fixture> fixtures()
{
    return {{"ply_binary_little_endian", plyBinary(false), &colors},
            {"ply_binary_big_endian", plyBinary(true), &colors},
            {"ply_ascii_float_colours_crlf", plyAsciiFloatColours(), &colorsWithAlpha},
            {"pcd_ascii_rgb_float", pcdAscii(), &colors},
            {"pcd_binary_rgba", pcdBinary(), &colorsWithAlpha},
            {"pcd_binary_compressed", pcdCompressed(), &colorsWithAlpha},
            {"text_byte_colours", textBytes(), &colors},
            {"text_float_colours", textFloatColours(), &colorsWithAlpha},
            {"text_no_colours", textNoColours(), nullptr}};
}

// Comparing as text makes a failure readable and is stricter than ==, since -0 and 0 print
// differently.
std::string show(const osg::Vec3& v)
{
    return text(v.x()) + " " + text(v.y()) + " " + text(v.z());
}
std::string show(const osg::Vec4ub& c)
{
    return std::to_string(c.r()) + " " + std::to_string(c.g()) + " " + std::to_string(c.b()) + " " +
           std::to_string(c.a());
}

// The size checks are ASSERTs because the loops index both vectors. They leave only this function,
// so a calling test goes on with its next fixture.
void expectPoints(const CloudData& data, const std::vector<osg::Vec3>& positions,
                  const std::vector<osg::Vec4ub>* expectedColors, const std::string& what)
{
    ASSERT_EQ(data.positions.size(), positions.size()) << what;
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(show(data.positions[i]), show(positions[i])) << what << " point " << i;
    if (!expectedColors) {
        // A file without colours must give an empty array, not one filled with a default colour.
        EXPECT_TRUE(data.colors.empty()) << what;
        return;
    }
    ASSERT_EQ(data.colors.size(), positions.size()) << what;
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(show(data.colors[i]), show((*expectedColors)[i])) << what << " point " << i;
}

} // namespace

TEST(PointCloudFiles, EveryLayoutReadsExactPositionsAndColours)
{
    Folder folder;
    for (const Fixture& f : fixtures()) {
        std::string path = folder.file(f.name);
        writeFile(path, f.bytes);
        expectPoints(readCloudData(path), points, f.colors, f.name);
    }
}

TEST(PointCloudFiles, CompressedFixtureUsesBackReferences)
{
    // The compressed fixture is only a test of the decoder if it holds back references.
    std::string raw(300, 'a');
    // Here the first 'a' becomes a literal run of 2 bytes, and the other 299 become references of
    // 264 and 35 bytes that take 3 bytes each: 8 bytes in all.
    EXPECT_LT(lzf(raw).size(), 10u);
}

TEST(PointCloudFiles, ReadIntoCloudGivesColoursOrTheCloudColour)
{
    Folder folder;
    writeFile(folder.file("c.ply"), plyBinary(false));
    writeFile(folder.file("n.txt"), textNoColours());
    osg::ref_ptr<zel::libvelkfeatures::PointCloud3D> coloured =
        readPointCloud(folder.file("c.ply"));
    osg::ref_ptr<zel::libvelkfeatures::PointCloud3D> plain = readPointCloud(folder.file("n.txt"));
    ASSERT_EQ(coloured->getNumPoints(), 3u);
    ASSERT_EQ(plain->getNumPoints(), 3u);
    std::vector<osg::Vec4ub> got(3);
    ASSERT_TRUE(coloured->getPointColors(0, got.data(), 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(show(got[i]), show(colors[i]));
    ASSERT_TRUE(plain->getPointColors(0, got.data(), 3));
    // The cloud keeps its own colour in another form than the per-point bytes, so it is packed
    // before the comparison.
    osg::Vec4ub own = zel::libvelkfeatures::PointCloud3D::pack(plain->getColor());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(show(got[i]), show(own));
}

TEST(PointCloudFiles, WriteThenReadIsExact)
{
    Folder folder;
    // A fixed seed, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1e6f, 1e6f);
    std::vector<osg::Vec3> many(2000);
    std::vector<osg::Vec4ub> manyColors(2000);
    for (std::size_t i = 0; i < many.size(); ++i) {
        // y is scaled down to at most about 0.001 in size, which makes the text formats carry
        // small numbers beside large ones.
        many[i].set(coordinate(random), coordinate(random) * 1e-9f, coordinate(random));
        manyColors[i].set(random() & 255, random() & 255, random() & 255, random() & 255);
    }
    // The smallest normal float, negative zero and the largest float are the values that a text
    // format is most likely to alter.
    many[0].set(std::numeric_limits<float>::min(), -0.0f, std::numeric_limits<float>::max());
    const struct {
        CloudFileFormat format;
        const char* name;
    } formats[] = {{CloudFileFormat::PlyAscii, "ply_ascii"},
                   {CloudFileFormat::PlyBinaryLittleEndian, "ply_le"},
                   {CloudFileFormat::PlyBinaryBigEndian, "ply_be"},
                   {CloudFileFormat::PcdAscii, "pcd_ascii"},
                   {CloudFileFormat::PcdBinary, "pcd_binary"},
                   {CloudFileFormat::Text, "text"}};
    for (const auto& f : formats) {
        std::string path = folder.file(f.name);
        writeCloudData(path, f.format, many.data(), manyColors.data(), many.size());
        expectPoints(readCloudData(path), many, &manyColors, f.name);
        // Writes over the coloured file of the same name, so this also checks that an existing
        // file is replaced completely: any colours left from it would fail the next line.
        writeCloudData(path, f.format, many.data(), nullptr, many.size());
        expectPoints(readCloudData(path), many, nullptr, std::string(f.name) + " without colours");
    }
}

TEST(PointCloudFiles, WriteThatFailsLeavesNoFile)
{
    Folder folder;
    std::string path = folder.file("missing-folder/cloud.ply");
    EXPECT_THROW(
        writeCloudData(path, CloudFileFormat::PlyBinaryLittleEndian, points.data(), nullptr, 3),
        CloudFileError);
    // A write that succeeds, so that the listing below is known to show files that do exist.
    writeCloudData(folder.file("kept.ply"), CloudFileFormat::PlyBinaryLittleEndian, points.data(),
                   nullptr, 3);
    // A directory in the way: nothing is written and no temporary file is left beside it.
    ::mkdir(folder.file("dir.ply").c_str(), 0755);
    EXPECT_THROW(writeCloudData(folder.file("dir.ply"), CloudFileFormat::PcdBinary, points.data(),
                                nullptr, 3),
                 CloudFileError);
    std::string listing = folder.file("");
    // The -A option includes names that start with a dot, so a hidden temporary file would show up
    // too. ls sorts its output, which fixes the order compared below.
    std::FILE* ls = ::popen(("ls -A '" + listing + "'").c_str(), "r");
    char buffer[256];
    std::string names;
    while (std::fgets(buffer, sizeof buffer, ls))
        names += buffer;
    ::pclose(ls);
    EXPECT_EQ(names, "dir.ply\nkept.ply\n");
}

namespace {

/** The number of file descriptors the process holds open on files in folder. */
std::size_t openFilesIn(const Folder& folder)
{
    // The trailing slash keeps a folder whose name merely begins with this one from matching.
    std::string prefix = folder.file("");
    std::size_t n = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    while (dirent* e = ::readdir(fds)) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminating zero, so the target is built from the returned length. It
        // fails for the entries "." and "..", which are not links, and the length check drops
        // those.
        ssize_t len = ::readlink(link.c_str(), target, sizeof target);
        if (len > 0 && std::string(target, len).rfind(prefix, 0) == 0) ++n;
    }
    ::closedir(fds);
    return n;
}

/** Expects a CloudFileError whose message starts with the file's name and holds the fault. */
void expectRefused(const std::string& path, const std::string& fault, const std::string& what)
{
    // Only a CloudFileError is caught; an exception of another type leaves this function and fails
    // the test.
    try {
        CloudData data = readCloudData(path);
        ADD_FAILURE() << what << ": read " << data.positions.size()
                      << " points, expected a failure";
    } catch (const CloudFileError& e) {
        std::string message = e.what();
        // rfind with position 0 looks for the text at the very start only.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << what << ": " << message;
        EXPECT_NE(message.find(fault), std::string::npos)
            << what << ": " << message << " lacks " << fault;
    }
}

// Changes the first occurrence only. If the text is absent, the replace throws as well, so a case
// whose fixture has changed cannot go on with an undamaged file.
std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

/** The compressed fixture with its first byte of compressed data replaced. */
std::string compressedStartingWith(char c)
{
    std::string s = pcdCompressed();
    // Skips the 18 characters of "binary_compressed" with its newline and the two sizes of 4 bytes
    // each, which leads to the first control byte.
    s[s.find("binary_compressed\n") + 18 + 8] = c;
    return s;
}

/** A compressed PCD header whose record of 2^33 bytes times its 2^31 points wraps to 0 in 64
 *  bits: it declares 0 bytes of data, which the file then holds. */
std::string wrappingCompressedPcd()
{
    std::string fields = "FIELDS x y z", size = "SIZE 4 4 4", type = "TYPE F F F",
                count = "COUNT 1 1 1";
    // 1023 fields of 8 MiB, one of 8 MiB - 16 and one of 4: with x, y, z, 2^33 bytes a point.
    for (int f = 0; f < 1025; ++f) {
        fields += " f" + std::to_string(f);
        size += f == 1024 ? " 4" : " 8";
        type += f == 1024 ? " U" : " F";
        // In bytes the sum is 1023 * 2^23, plus 2^23 - 16, plus 4, plus 12 for x, y and z, which
        // is exactly 2^33.
        count += f < 1023 ? " 1048576" : f == 1023 ? " 1048574" : " 1";
    }
    // WIDTH equals POINTS, and the eight zero bytes give both sizes as 0, which agrees with the
    // wrapped product. A check of those numbers alone would accept the file, so the record's
    // length has to be checked itself.
    return "# .PCD v0.7\nVERSION 0.7\n" + fields + "\n" + size + "\n" + type + "\n" + count +
           "\nWIDTH 2147483648\nHEIGHT 1\nPOINTS 2147483648\nDATA binary_compressed\n" +
           std::string(8, '\0');
}

} // namespace

TEST(PointCloudFiles, DamagedFilesAreRefusedNamingTheFileAndFault)
{
    Folder folder;
    // name is both file name and label, and fault is a fragment of the expected message, so a file
    // refused for another reason fails as well. The cuts are exact: 40 bytes of the PLY end in
    // "comm" on the third line, and 14 bytes from end_header leave 3 bytes of the first face list.
    const struct {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"empty", "", "is empty"},
        {"ply_truncated_in_header", plyBinary(false).substr(0, 40), "unknown header line 'comm'"},
        {"ply_header_cut_at_a_line",
         plyBinary(false).substr(0, plyBinary(false).find("end_header")), "no end_header"},
        {"ply_truncated_in_faces",
         plyBinary(false).substr(0, plyBinary(false).find("end_header") + 14),
         "runs past the file"},
        {"ply_truncated_in_vertices", plyBinary(false).substr(0, plyBinary(false).size() - 5),
         "need at least"},
        {"ply_count_past_file", replaced(plyBinary(true), "vertex 3", "vertex 4000000000"),
         "need at least"},
        {"ply_count_too_big", replaced(plyBinary(true), "vertex 3", "vertex 99999999999"),
         "more points"},
        {"ply_count_negative", replaced(plyBinary(true), "vertex 3", "vertex -3"), "not a count"},
        {"ply_unknown_format", replaced(plyBinary(false), "binary_little", "binary_lottle"),
         "unknown format"},
        {"ply_flipped_type", replaced(plyBinary(false), "float x", "flobt x"), "property"},
        {"ply_no_vertex", replaced(plyBinary(false), "element vertex", "element vortex"),
         "no vertex"},
        {"ply_no_x", replaced(plyBinary(false), "float x", "float q"), "no x, y and z"},
        {"ply_list_lies",
         replaced(plyBinary(false), std::string("\x03\x00\x00\x00\x00", 5),
                  std::string("\xff\x00\x00\x00\x00", 5)),
         "runs past the file"},
        {"ply_ascii_short_line", replaced(plyAsciiFloatColours(), " 0.0392156877", ""), "values"},
        {"ply_ascii_not_a_number", replaced(plyAsciiFloatColours(), "0.5 ", "0.5x "),
         "not a number"},
        {"ply_ascii_truncated",
         plyAsciiFloatColours().substr(0, plyAsciiFloatColours().find("-2 ")),
         "ends after 2 of the 3 vertices"},
        {"pcd_points_lie", replaced(pcdBinary(), "POINTS 3", "POINTS 4"), "WIDTH times HEIGHT"},
        {"pcd_count_past_file",
         replaced(replaced(pcdBinary(), "POINTS 3", "POINTS 30"), "WIDTH 3", "WIDTH 30"),
         "need at least"},
        {"pcd_truncated", pcdBinary().substr(0, pcdBinary().size() - 1), "need at least"},
        {"pcd_no_data", std::string(pcdHeader), "no DATA"},
        {"pcd_bad_size", replaced(pcdBinary(), "SIZE 4 4 4 2 4", "SIZE 4 4 4 3 4"), "SIZE"},
        {"pcd_sizes_miscounted", replaced(pcdBinary(), "SIZE 4 4 4 2 4", "SIZE 4 4 4 2"),
         "entries"},
        {"pcd_bad_data", replaced(pcdBinary(), "DATA binary", "DATA binery"), "DATA"},
        {"pcd_compressed_raw_size_lies",
         replaced(pcdCompressed(), bytesOf<std::uint32_t>(3 * 18, false),
                  bytesOf<std::uint32_t>(3 * 18 + 1, false)),
         "not the 54"},
        {"pcd_compressed_truncated", pcdCompressed().substr(0, pcdCompressed().size() - 3),
         "run past"},
        // A back reference before the data's start in place of the first literal run.
        {"pcd_compressed_damaged", compressedStartingWith('\xff'), "damaged"},
        {"pcd_record_size_wraps", wrappingCompressedPcd(), "a record is longer than"},
        {"pcd_ascii_short", pcdAscii().substr(0, pcdAscii().size() - 8), "values"},
        {"text_ragged", textBytes() + "1 2 3\n", "where the lines before have 6"},
        {"text_two_values", "1 2\n", "2 values"},
        {"text_word", "1 2 three\n", "not a number"},
        {"binary_garbage", std::string("\x00\x01\xff\xfe\x80", 5), "1 values"},
    };
    for (const auto& c : cases) {
        std::string path = folder.file(c.name);
        writeFile(path, c.bytes);
        expectRefused(path, c.fault, c.name);
    }
    // This file is never written, so the refusal has to come from opening it.
    expectRefused(folder.file("missing.ply"), "No such file", "missing");
    ::mkdir(folder.file("folder.pcd").c_str(), 0755);
    expectRefused(folder.file("folder.pcd"), "is a directory", "directory");
    // A FIFO with no writer: a blocking open would wait for ever.
    ASSERT_EQ(::mkfifo(folder.file("fifo.ply").c_str(), 0644), 0);
    expectRefused(folder.file("fifo.ply"), "not a regular file", "FIFO");
    // Every refused file is closed again, whichever check refused it.
    EXPECT_EQ(openFilesIn(folder), 0u);
}

TEST(PointCloudFiles, ThousandRandomlyDamagedFilesNeverCrash)
{
    Folder folder;
    // The raw output of mt19937 is fixed by the standard, so every run damages the files in the
    // same way.
    std::mt19937 random(20270105);
    std::vector<Fixture> valid = fixtures();
    std::string path = folder.file("damaged");
    int refused = 0, read = 0;
    for (int round = 0; round < 1000; ++round) {
        std::string bytes = valid[round % valid.size()].bytes;
        switch (random() % 3) {
        case 0:
            // The new length is below the old one and may be 0.
            bytes.resize(random() % bytes.size());
            break;
        case 1:
            // Flips one to four single bits; two flips can hit the same bit and cancel out.
            for (unsigned k = random() % 4 + 1; k > 0; --k)
                bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
            break;
        default: // a digit of a count or a size made larger
            // Turns digits into 9 for as long as random() gives an odd number, and moves on by 1
            // to 40 characters before it looks for the next digit.
            for (std::size_t at = bytes.find_first_of("0123456789");
                 at != std::string::npos && random() % 2;)
                bytes[at] = '9', at = bytes.find_first_of("0123456789", at + 1 + random() % 40);
            // Puts 9999 before the first digit, which for a PLY is the version number. The
            // remainder keeps the position valid even if no digit is found.
            bytes.insert(bytes.find_first_of("0123456789") % bytes.size(), "9999");
        }
        writeFile(path, bytes);
        try {
            // Damage may leave a file readable, for instance a flipped bit in a coordinate, so
            // success is allowed as long as the colours are absent or match the points in number.
            CloudData data = readCloudData(path);
            EXPECT_TRUE(data.colors.empty() || data.colors.size() == data.positions.size());
            ++read;
        } catch (const CloudFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
            ++refused;
        }
    }
    // Both outcomes occur, so the loop exercises the readers' paths and their checks.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
    EXPECT_EQ(openFilesIn(folder), 0u);
}

TEST(PointCloudFiles, ProgressIsReportedAndCancelStopsTheRead)
{
    Folder folder;
    // At 12 bytes a point this makes about 3.6 MB, large enough for reports between the start and
    // the end.
    std::vector<osg::Vec3> many(300000, osg::Vec3(1, 2, 3));
    std::string path = folder.file("big.ply");
    writeCloudData(path, CloudFileFormat::PlyBinaryLittleEndian, many.data(), nullptr, many.size());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::vector<std::uint64_t> seen;
    CloudData data = readCloudData(path, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, std::uint64_t(st.st_size));
        seen.push_back(done);
        return true;
    });
    EXPECT_EQ(data.positions.size(), many.size());
    ASSERT_GE(seen.size(), 3u) << "a 3.6 MB file reports more than its start and end";
    // Equal neighbours pass, so progress may repeat a value but never go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), std::uint64_t(st.st_size));

    int calls = 0;
    try {
        // Returns true on the first call and false on the second. The count of exactly 2 below
        // shows that the callback is not called again once it has asked to stop.
        readCloudData(path, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; });
        ADD_FAILURE() << "the read went on after it was cancelled";
    } catch (const CloudReadCancelled& e) {
        EXPECT_EQ(calls, 2);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST(PointCloudFiles, ShippedExampleCloudReads)
{
    // examples/clouds/torus-knot.ply, which make_example_cloud.py writes: 4096 points on a torus
    // knot of radii 2 and 1, coloured along it, starting at (3, 0, 0) in red.
    CloudData data = readCloudData(VELK_EXAMPLE_CLOUD);
    ASSERT_EQ(data.positions.size(), 4096u);
    ASSERT_EQ(data.colors.size(), 4096u);
    EXPECT_EQ(show(data.positions[0]), "3 0 0");
    EXPECT_EQ(show(data.colors[0]), "255 0 0 255");
    for (const osg::Vec3& p : data.positions) {
        // Distance from the z axis less the large radius of 2; together with z it gives the
        // distance from the tube's centre line, whose square must be 1. The first point, (3, 0,
        // 0), gives ring = 1 and 1 + 0 = 1.
        float ring = std::sqrt(p.x() * p.x() + p.y() * p.y()) - 2;
        EXPECT_NEAR(ring * ring + p.z() * p.z(), 1.0f, 1e-4f) << show(p);
    }
}
