/*
 * Reads point clouds from PLY, PCD and plain text files and writes them back in those formats. On
 * reading, the first bytes choose a parser; the parser pulls lines or binary chunks through one
 * shared buffer, turns its header into a table of field offsets, and fills a CloudData with
 * positions and, if the file has them, colours. Declared counts are held against the bytes left in
 * the file before memory is sized by them. On writing, data goes to a temporary file that takes
 * the final name in a last step, which has to be called explicitly. Failures surface as exceptions
 * that carry the path.
 */
#include "pointCloudFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <osg/Vec4>

namespace zel {
namespace libvelkreaders {

using libvelkfeatures::PointCloud3D;

// The message joins path and fault, while the fault is also kept alone so that a caller can show
// it without the path.
CloudFileError::CloudFileError(const std::string& path, const std::string& fault)
    : std::runtime_error(path + ": " + fault), _fault(fault)
{
}

namespace {

// The most points a cloud holds: its count is an unsigned int.
constexpr std::uint64_t maxPoints = std::numeric_limits<unsigned int>::max();
// Header lines longer than this, or headers longer than this in all, are not a header.
constexpr std::size_t maxLine = 64 * 1024;
// Counts the header as a whole, because a file of many short comment lines would pass the limit on
// one line and still keep the header loop busy.
constexpr std::size_t maxHeader = 1024 * 1024;
// Has to stay larger than maxLine: Input::line gives up on an endless line by its length, and it
// can see that length only if the buffer holds more than maxLine bytes. It is also the upper limit
// for one binary record.
constexpr std::size_t bufferSize = 1024 * 1024;

/** Text of the file shown in a message: printable ASCII as it is, other bytes as \xNN, at most
 *  40 characters, so that a message is always valid (modified) UTF-8. */
std::string quoted(std::string_view text)
{
    // The quotes are added outside the 40 character limit, so a cut text ends in three dots and
    // then the closing quote.
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        // Goes through unsigned char because a plain char may be negative, and a negative value
        // shifted right would index outside the hex table. Byte 0x1b, for example, becomes the
        // four characters \x1b.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (text.size() > 40) out += "...";
    return out + "'";
}

/** A regular file read front to back through one buffer, reporting progress at each refill. */
class Input {
public:
    // Opens and checks the file but reads none of it; the first bytes arrive with the first
    // refill, ensure or line. The callback is kept by reference, so it has to outlive this object.
    Input(const std::string& path, const CloudProgress& progress)
        : _path(path), _progress(progress), _buffer(new char[bufferSize])
    {
        // Opened without blocking, so that a FIFO with no writer cannot hold the open; it is then
        // refused as not a regular file.
        do {
            // Close-on-exec keeps the descriptor out of programs started meanwhile, and O_NOCTTY
            // stops a terminal device from becoming the controlling terminal. A signal can
            // interrupt the open, hence the retry on EINTR.
            _fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (_fd < 0 && errno == EINTR);
        if (_fd < 0) fail(std::strerror(errno));
        // The constructor's own refusals close the file: no destructor runs for them.
        try {
            // Asks about the open descriptor and not the path, so the answers belong to the very
            // file that will be read, even if the name is given to another file in between.
            struct stat st;
            if (::fstat(_fd, &st) != 0) fail(std::strerror(errno));
            if (S_ISDIR(st.st_mode)) fail("is a directory");
            if (!S_ISREG(st.st_mode)) fail("is not a regular file (a FIFO, socket or device)");
            ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) & ~O_NONBLOCK);
            // The size is taken once here. The checks of declared counts and the progress total
            // rest on it, whatever happens to the file's length later.
            _size = static_cast<std::uint64_t>(st.st_size);
            if (_size == 0) fail("is empty");
        } catch (...) {
            ::close(_fd);
            throw;
        }
    }

    // Runs only for a fully constructed object, so the descriptor is valid here.
    ~Input() { ::close(_fd); }

    // A copy would close the same descriptor a second time.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Being noreturn, it lets callers test and carry on without an else branch: after a failed
    // check nothing below it runs, so values set by a successful parse can be used directly.
    [[noreturn]] void fail(const std::string& fault) const { throw CloudFileError(_path, fault); }

    std::uint64_t size() const { return _size; }

    /** The offset in the file of the first byte not yet consumed. */
    std::uint64_t offset() const { return _read - (_end - _begin); }

    /** The bytes left after the offset, by the file's size. */
    std::uint64_t remaining() const { return _size > offset() ? _size - offset() : 0; }

    // The pointer holds until the next refill, which moves the unread bytes to the front of the
    // buffer. Take it again after ensure, refill or line.
    const char* data() const { return _buffer.get() + _begin; }
    std::size_t available() const { return _end - _begin; }
    // The caller must not pass more than available(); nothing is checked here, and _begin would
    // run past _end.
    void consume(std::size_t n) { _begin += n; }

    /** Reads more after what is available, moving that to the buffer's start. Returns false at
     *  the file's end. */
    bool refill()
    {
        // Unread bytes slide to the front to make room behind them. The areas may overlap, which
        // is why this is memmove and not memcpy.
        if (_begin > 0) {
            std::memmove(_buffer.get(), _buffer.get() + _begin, _end - _begin);
            _end -= _begin;
            _begin = 0;
        }
        // A full buffer counts as success although nothing was read. A caller that loops on refill
        // must therefore consume bytes or have its own limit, or it would spin here for ever.
        if (_end == bufferSize) return true;
        ssize_t n;
        do {
            n = ::read(_fd, _buffer.get() + _end, bufferSize - _end);
        } while (n < 0 && errno == EINTR);
        if (n < 0) fail(std::string("read failed: ") + std::strerror(errno));
        // read may return fewer bytes than asked for, so the counters grow by what really came. At
        // the end of the file n is 0, they stay as they are, and the result is false.
        _end += static_cast<std::size_t>(n);
        _read += static_cast<std::uint64_t>(n);
        report();
        return n > 0;
    }

    /** Makes n bytes available, n at most the buffer's size; false when the file ends first. */
    bool ensure(std::size_t n)
    {
        // One refill may bring less than n bytes, hence the loop. With n above bufferSize it could
        // not end, since refill goes on returning true for a full buffer; readBinaryRecords checks
        // its stride for this reason.
        while (available() < n)
            if (!refill()) return false;
        return true;
    }

    /** Reports the progress; throws CloudReadCancelled when the callback says to stop. */
    void report()
    {
        // An empty callback means no reporting and no way to cancel. The bytes read are capped at
        // the size so that a file that grew while being read does not report more than the whole.
        if (_progress && !_progress(std::min(_read, _size), _size))
            throw CloudReadCancelled(_path, "reading cancelled");
    }

    /** The next line, without its end of line (\n or \r\n); false at the file's end with nothing
     *  left. A line longer than maxLine fails. */
    bool line(std::string& out)
    {
        // Counts, from data(), the bytes already searched for a line end. Being relative, it stays
        // right when refill moves the bytes, and a line spread over several refills is searched
        // once and not from its start each time.
        std::size_t scanned = 0;
        for (;;) {
            const char* start = data();
            const void* nl = std::memchr(start + scanned, '\n', available() - scanned);
            if (nl) {
                std::size_t len = static_cast<const char*>(nl) - start;
                out.assign(start, len);
                consume(len + 1);
                break;
            }
            scanned = available();
            // This check also ends the loop: without it a buffer full of bytes with no line end
            // would make refill return true again and again.
            if (scanned > maxLine) fail("a line is longer than " + std::to_string(maxLine));
            // At the end of the file, whatever is left is a last line without a line end. It is
            // returned like any other, and the next call then finds nothing and returns false.
            if (!refill()) {
                if (available() == 0) return false;
                out.assign(data(), available());
                consume(available());
                break;
            }
        }
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return true;
    }

private:
    std::string _path;
    // Only a reference; in readCloudData both the callback and this object live for the length of
    // the call.
    const CloudProgress& _progress;
    std::unique_ptr<char[]> _buffer;
    int _fd = -1;
    std::uint64_t _size = 0;
    // Total bytes taken from the descriptor, including those still waiting in the buffer. After a
    // first read of 1048576 bytes of which 1000 are consumed, _end - _begin is 1047576 and
    // offset() gives 1000.
    std::uint64_t _read = 0;
    // The unread bytes are those from _begin up to _end, with 0 <= _begin <= _end <= bufferSize.
    std::size_t _begin = 0;
    std::size_t _end = 0;
};

// --- Numbers -------------------------------------------------------------------------------

bool isSeparator(char c)
{
    // The carriage return is listed so that one left inside a line does not stick to a token and
    // make its number unreadable.
    return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

/** Splits a line into its tokens: runs of characters between spaces, tabs and commas. */
void split(std::string_view line, std::vector<std::string_view>& tokens)
{
    // The tokens are views into the caller's line and dangle once that string is read into again.
    // A token needed for longer must be copied, as the header parsers do with names.
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        // Runs of separators count as one, so "1, 2,,3" gives the three tokens 1, 2 and 3 and no
        // empty token for the doubled comma.
        while (i < line.size() && isSeparator(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !isSeparator(line[i]))
            ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
}

// Parses the whole token or fails: "12x" stops early and is refused, as are an empty token, a
// value out of the type's range, and "-1" for an unsigned type. The result does not depend on the
// locale, so the decimal separator is a point everywhere.
template <class T> bool parseNumber(std::string_view token, T& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    // from_chars does not accept a leading plus sign, which number files do contain, so it is
    // stepped over first.
    if (first != last && *first == '+') ++first;
    auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

/** A count in a header: a whole number, at most maxPoints. */
std::uint64_t parseCount(const Input& in, std::string_view token, const char* what)
{
    // Parsed in 64 bits and compared afterwards, so that 4294967296 is reported as too many points
    // and not as something that isn't a count.
    std::uint64_t value = 0;
    if (!parseNumber(token, value))
        in.fail(std::string(what) + " " + quoted(token) + " is not a count");
    if (value > maxPoints)
        in.fail(std::string(what) + " " + std::to_string(value) +
                " is more points than a cloud holds");
    return value;
}

/** Fails unless count records of at least minBytes each fit in what is left of the file. */
void checkFits(const Input& in, std::uint64_t count, std::uint64_t minBytes, const char* what)
{
    // Divides instead of multiplying so that a huge count cannot wrap round and pass. With 1000
    // bytes left and records of 15 bytes, 1000 / 15 is 66, so 67 records are refused. A minimum of
    // 0, from an element without properties, needs no bytes and skips the test, which also avoids
    // dividing by zero.
    if (minBytes != 0 && count > in.remaining() / minBytes)
        in.fail("the header declares " + std::to_string(count) + " " + what +
                ", which need at least " + std::to_string(count * minBytes) +
                " bytes after it, but the file has " + std::to_string(in.remaining()));
}

// --- Binary values ---------------------------------------------------------------------------

enum class Scalar { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Gives the bytes a value takes in a binary file; record strides and offsets are sums of these, so
// a wrong size here would shift the fields that follow.
std::size_t sizeOf(Scalar s)
{
    switch (s) {
    case Scalar::Int8:
    case Scalar::UInt8:
        return 1;
    case Scalar::Int16:
    case Scalar::UInt16:
        return 2;
    case Scalar::Int32:
    case Scalar::UInt32:
    case Scalar::Float32:
        return 4;
    case Scalar::Float64:
        return 8;
    }
    return 0;
}

bool isFloating(Scalar s)
{
    return s == Scalar::Float32 || s == Scalar::Float64;
}

// Copies through a byte array because p can be at any address in the buffer, where reading a T
// directly could be misaligned. With swap set the bytes are reversed first: 3F 80 00 00 from a
// big-endian file becomes 00 00 80 3F, which a little-endian host reads as 1.0f.
template <class T> T load(const char* p, bool swap)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, p, sizeof(T));
    if (swap) std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// A double holds each of these types exactly, 32-bit integers included, so one return type serves
// them all without loss. One-byte values have no byte order and ignore swap.
double loadScalar(const char* p, Scalar s, bool swap)
{
    switch (s) {
    case Scalar::Int8:
        return static_cast<std::int8_t>(*p);
    case Scalar::UInt8:
        return static_cast<unsigned char>(*p);
    case Scalar::Int16:
        return load<std::int16_t>(p, swap);
    case Scalar::UInt16:
        return load<std::uint16_t>(p, swap);
    case Scalar::Int32:
        return load<std::int32_t>(p, swap);
    case Scalar::UInt32:
        return load<std::uint32_t>(p, swap);
    case Scalar::Float32:
        return load<float>(p, swap);
    case Scalar::Float64:
        return load<double>(p, swap);
    }
    return 0;
}

/** A position coordinate as a float: floats exactly, others converted. */
float loadCoordinate(const char* p, Scalar s, bool swap)
{
    if (s == Scalar::Float32) return load<float>(p, swap);
    return static_cast<float>(loadScalar(p, s, swap));
}

/** A colour component: integers are 0 to 255 (clamped), floating point 0 to 1 (packed as the
 *  cloud packs colours). */
unsigned char colorByte(double v, bool floating)
{
    // The value travels in the red slot of a vector through the cloud's own packing and is read
    // back from red, so that colours from files are converted the same way as colours set on a
    // cloud.
    if (floating) return PointCloud3D::pack(osg::Vec4(static_cast<float>(v), 0, 0, 0)).r();
    // Written as a negation so that NaN, which compares false with everything, also ends here as 0
    // and does not reach the cast below. Values between 0 and 255 lose their fraction: 12.9
    // becomes 12.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<unsigned char>(v);
}

// Looks at the first byte of a 16-bit 1 in memory: it is 1 on a little-endian host, where the
// bytes are 01 00, and 0 on a big-endian one. The readers and writers compare this with the file's
// order to decide whether to swap.
bool hostIsLittleEndian()
{
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

/** Where a field of a record is and of what type. */
struct Field {
    // Its unit depends on the data: bytes from the record's start for binary files, the index of
    // the token in the line for ASCII ones, and, once readPcd has converted it, bytes from the
    // start of the whole decompressed block.
    std::size_t offset = 0;
    Scalar type = Scalar::Float32;
    // Stays false for a field the file does not have, and for those with several values, which
    // cannot serve as a single number.
    bool present = false;
};

/** The fields that the reader keeps of a record; the others are skipped. */
struct Layout {
    // x, y and z are required by both header parsers. Separate colour channels are set by PLY
    // alone, and alpha may be absent, in which case points are opaque.
    Field x, y, z, r, g, b, a;
    Field packed; // PCD's rgb or rgba, four bytes 0xAARRGGBB
    // Set for a field named rgba and clear for one named rgb, whose top byte is then ignored.
    bool packedAlpha = false;
    // Colour needs either the packed field or all of red, green and blue; with just one or two
    // channels the cloud is read without colours.
    bool hasColors() const { return packed.present || (r.present && g.present && b.present); }
    bool colorsFloating() const { return isFloating(r.type); }
};

/** Decodes one record of fixed layout, whose fields sit at their offsets from rec (with stride
 *  between points of one field for PCD's field-major compressed data). */
struct RecordDecoder {
    // A reference, so the layout has to live as long as the decoder.
    const Layout& layout;
    bool swap;

    osg::Vec3 position(const char* rec) const
    {
        return osg::Vec3(loadCoordinate(rec + layout.x.offset, layout.x.type, swap),
                         loadCoordinate(rec + layout.y.offset, layout.y.type, swap),
                         loadCoordinate(rec + layout.z.offset, layout.z.type, swap));
    }

    // A packed colour takes precedence over separate channels. The caller must have checked
    // hasColors() first, since the channel offsets are used here without asking whether they are
    // present.
    osg::Vec4ub color(const char* rec) const
    {
        if (layout.packed.present)
            return unpackRgba(load<std::uint32_t>(rec + layout.packed.offset, swap));
        bool f = isFloating(layout.r.type);
        unsigned char a = 255;
        if (layout.a.present)
            a = colorByte(loadScalar(rec + layout.a.offset, layout.a.type, swap),
                          isFloating(layout.a.type));
        return osg::Vec4ub(colorByte(loadScalar(rec + layout.r.offset, layout.r.type, swap), f),
                           colorByte(loadScalar(rec + layout.g.offset, layout.g.type, swap), f),
                           colorByte(loadScalar(rec + layout.b.offset, layout.b.type, swap), f), a);
    }

    // Takes the value already in host byte order and picks its bytes by shifting. 0x80FF4000 gives
    // red 255, green 64 and blue 0, with alpha 128 if the field carries alpha and 255 if it does
    // not.
    osg::Vec4ub unpackRgba(std::uint32_t v) const
    {
        unsigned char a = layout.packedAlpha ? static_cast<unsigned char>(v >> 24) : 255;
        return osg::Vec4ub(static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                           static_cast<unsigned char>(v), a);
    }
};

/** Reads count records of stride bytes each, starting at the input's offset. */
void readBinaryRecords(Input& in, std::uint64_t count, std::size_t stride, const Layout& layout,
                       bool swap, CloudData& out)
{
    // A record must fit in the buffer as one piece, because decoding works on a plain pointer and
    // ensure cannot deliver more than the buffer holds.
    if (stride > bufferSize)
        in.fail("a record is longer than " + std::to_string(bufferSize) + " bytes");
    RecordDecoder decode{layout, swap};
    bool colors = layout.hasColors();
    // Sized at once and filled by index. The callers have already compared count with the file's
    // length, so a false count does not lead to a huge allocation here.
    out.positions.resize(count);
    if (colors) out.colors.resize(count);
    std::uint64_t i = 0;
    while (i < count) {
        if (in.available() < stride && !in.ensure(stride))
            in.fail("the file ends in point " + std::to_string(i) + " of the " +
                    std::to_string(count) + " that the header declares");
        // Decodes as many complete records as the buffer holds before asking for more. With a
        // stride of 15, a full buffer of 1048576 bytes gives 69905 records and leaves 1 byte,
        // which the next refill moves to the front to join the rest of its record.
        std::size_t whole = std::min<std::uint64_t>(in.available() / stride, count - i);
        const char* p = in.data();
        for (std::size_t k = 0; k < whole; ++k, p += stride) {
            out.positions[i + k] = decode.position(p);
            if (colors) out.colors[i + k] = decode.color(p);
        }
        in.consume(whole * stride);
        i += whole;
    }
}

// --- PLY -------------------------------------------------------------------------------------

struct PlyProperty {
    std::string name;
    Scalar type = Scalar::Float32;
    // For a list, type is that of the items and countType that of the length stored before them;
    // otherwise countType has no meaning.
    bool list = false;
    Scalar countType = Scalar::UInt8;
};

// Elements and their properties are kept in header order, which is also the order of their data in
// the file. Skipping to the vertices and computing offsets both depend on it.
struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

// Accepts the older names such as uchar and the sized ones such as uint8 alike. For an unknown
// name it returns false and leaves s as it was.
bool plyScalar(std::string_view name, Scalar& s)
{
    static const struct {
        const char* name;
        Scalar type;
    } names[] = {
        {"char", Scalar::Int8},      {"int8", Scalar::Int8},       {"uchar", Scalar::UInt8},
        {"uint8", Scalar::UInt8},    {"short", Scalar::Int16},     {"int16", Scalar::Int16},
        {"ushort", Scalar::UInt16},  {"uint16", Scalar::UInt16},   {"int", Scalar::Int32},
        {"int32", Scalar::Int32},    {"uint", Scalar::UInt32},     {"uint32", Scalar::UInt32},
        {"float", Scalar::Float32},  {"float32", Scalar::Float32}, {"double", Scalar::Float64},
        {"float64", Scalar::Float64}};
    for (const auto& n : names)
        if (name == n.name) {
            s = n.type;
            return true;
        }
    return false;
}

/** Skips one binary record of an element that holds lists. */
void skipPlyListRecord(Input& in, const PlyElement& e, bool swap)
{
    // Properties have to be walked one by one, because a list's length is known only once its
    // count has been read. Elements without lists also pass through here, each of their values
    // being stepped over by its size.
    for (const PlyProperty& p : e.properties) {
        if (!p.list) {
            if (!in.ensure(sizeOf(p.type)))
                in.fail("the file ends inside element " + quoted(e.name));
            in.consume(sizeOf(p.type));
            continue;
        }
        if (!in.ensure(sizeOf(p.countType)))
            in.fail("the file ends inside element " + quoted(e.name));
        // The header parser refuses floating-point count types, so n is a whole number. It can be
        // negative for the signed types, which is tested before the conversion to unsigned.
        double n = loadScalar(in.data(), p.countType, swap);
        in.consume(sizeOf(p.countType));
        if (!(n >= 0)) in.fail("a list of element " + quoted(e.name) + " has a negative length");
        std::uint64_t bytes = static_cast<std::uint64_t>(n) * sizeOf(p.type);
        // Tested before skipping, so that an absurd length fails at once. A count of 3 with int32
        // items stands for 12 bytes.
        if (bytes > in.remaining())
            in.fail("a list of element " + quoted(e.name) + " runs past the file");
        // Consumed in pieces because a list may be longer than the buffer, so ensure could not
        // make it available as a whole.
        while (bytes > 0) {
            if (in.available() == 0 && !in.refill())
                in.fail("the file ends inside element " + quoted(e.name));
            std::size_t k = std::min<std::uint64_t>(bytes, in.available());
            in.consume(k);
            bytes -= k;
        }
    }
}

// Parses the header into elements, finds the vertex element, and maps its properties to a Layout.
// Then it skips the data of the elements before the vertices and reads the vertices; what comes
// after them is left unread. On entry nothing of the file may have been consumed.
void readPly(Input& in, CloudData& out)
{
    std::string line;
    std::vector<std::string_view> tokens;
    in.line(line); // "ply", checked by the caller
    bool ascii = false, swap = false, haveFormat = false;
    std::vector<PlyElement> elements;
    std::size_t headerBytes = 0;
    for (;;) {
        if (!in.line(line)) in.fail("the header has no end_header");
        // The added 1 stands for the line end, so that empty lines count towards the limit too.
        headerBytes += line.size() + 1;
        if (headerBytes > maxHeader)
            in.fail("the header is longer than " + std::to_string(maxHeader) + " bytes");
        split(line, tokens);
        if (tokens.empty()) continue;
        std::string_view key = tokens[0];
        if (key == "end_header") break;
        if (key == "comment" || key == "obj_info") continue;
        if (key == "format") {
            if (tokens.size() != 3)
                in.fail("the format line " + quoted(line) + " is not 'format <kind> 1.0'");
            if (tokens[1] == "ascii") {
                ascii = true;
            } else if (tokens[1] == "binary_little_endian") {
                // The file's byte order is turned into a question about this host: values are
                // swapped only if the two differ. For ASCII data swap is not used.
                swap = !hostIsLittleEndian();
            } else if (tokens[1] == "binary_big_endian") {
                swap = hostIsLittleEndian();
            } else {
                in.fail("unknown format " + quoted(tokens[1]));
            }
            haveFormat = true;
        } else if (key == "element") {
            if (tokens.size() != 3)
                in.fail("the element line " + quoted(line) + " is not 'element <name> <count>'");
            PlyElement e;
            // Copied, since the token points into line, which the next header line overwrites.
            e.name = std::string(tokens[1]);
            e.count = parseCount(in, tokens[2], "the element count");
            elements.push_back(std::move(e));
        } else if (key == "property") {
            if (elements.empty()) in.fail("a property comes before any element");
            PlyProperty p;
            bool ok;
            if (tokens.size() == 5 && tokens[1] == "list") {
                p.list = true;
                // Both types must be known, and a floating-point length is refused because a list
                // cannot have a fractional number of items.
                ok = plyScalar(tokens[2], p.countType) && plyScalar(tokens[3], p.type) &&
                     !isFloating(p.countType);
                p.name = std::string(tokens[4]);
            } else {
                ok = tokens.size() == 3 && plyScalar(tokens[1], p.type);
                p.name = tokens.size() == 3 ? std::string(tokens[2]) : std::string();
            }
            if (!ok) in.fail("the property line " + quoted(line) + " is not a property PLY knows");
            // A property belongs to the element declared last before it, which is why one that
            // comes before any element is an error.
            elements.back().properties.push_back(std::move(p));
        } else {
            in.fail("unknown header line " + quoted(line));
        }
    }
    if (!haveFormat) in.fail("the header has no format line");

    // The number of elements serves as the mark for not found. If several elements are called
    // vertex, the first is taken.
    std::size_t vertexIndex = elements.size();
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].name == "vertex") {
            vertexIndex = i;
            break;
        }
    if (vertexIndex == elements.size()) in.fail("the header declares no vertex element");
    const PlyElement& vertex = elements[vertexIndex];

    // Where each kept property is: a byte offset in a binary record, a token index in a line.
    Layout layout;
    // Bytes from the start of a record to the current property, and after the loop the length of a
    // whole record.
    std::size_t stride = 0;
    bool fixed = true;
    for (std::size_t i = 0; i < vertex.properties.size(); ++i) {
        const PlyProperty& p = vertex.properties[i];
        Field f;
        // For float x, y, z followed by uchar red, the binary offsets are 0, 4, 8 and 12, while
        // the ASCII ones are the token indexes 0, 1, 2 and 3. Properties the reader does not keep
        // still advance both, so the later ones land in the right place.
        f.offset = ascii ? i : stride;
        f.type = p.type;
        f.present = !p.list;
        if (p.list) fixed = false;
        stride += sizeOf(p.type);
        Field* target = nullptr;
        if (p.name == "x")
            target = &layout.x;
        else if (p.name == "y")
            target = &layout.y;
        else if (p.name == "z")
            target = &layout.z;
        else if (p.name == "red" || p.name == "diffuse_red")
            target = &layout.r;
        else if (p.name == "green" || p.name == "diffuse_green")
            target = &layout.g;
        else if (p.name == "blue" || p.name == "diffuse_blue")
            target = &layout.b;
        else if (p.name == "alpha" || p.name == "diffuse_alpha")
            target = &layout.a;
        // The first property to claim a target keeps it, so a file with both red and diffuse_red
        // uses whichever its header lists first.
        if (target && f.present && !target->present) *target = f;
    }
    if (!layout.x.present || !layout.y.present || !layout.z.present)
        in.fail("the vertex element has no x, y and z");
    // With a list inside, vertices would differ in length and the fixed offsets computed above
    // would not hold.
    if (!fixed) in.fail("the vertex element holds a list, which this reader does not take");

    if (ascii) {
        // Elements before the vertices are skipped a line a record.
        for (std::size_t e = 0; e < vertexIndex; ++e) {
            checkFits(in, elements[e].count, 2, "records before the vertices");
            for (std::uint64_t i = 0; i < elements[e].count; ++i)
                if (!in.line(line))
                    in.fail("the file ends inside element " + quoted(elements[e].name));
        }
        checkFits(in, vertex.count, 2 * vertex.properties.size(), "vertices");
        bool colors = layout.hasColors();
        out.positions.resize(vertex.count);
        if (colors) out.colors.resize(vertex.count);
        std::vector<double> values;
        // The counter moves on only after a point is stored, so blank lines between vertices are
        // passed over without being counted.
        for (std::uint64_t i = 0; i < vertex.count;) {
            if (!in.line(line))
                in.fail("the file ends after " + std::to_string(i) + " of the " +
                        std::to_string(vertex.count) + " vertices that the header declares");
            split(line, tokens);
            if (tokens.empty()) continue;
            if (tokens.size() < vertex.properties.size() ||
                (fixed && tokens.size() != vertex.properties.size()))
                in.fail("vertex " + std::to_string(i) + " has " + std::to_string(tokens.size()) +
                        " values, not the " + std::to_string(vertex.properties.size()) +
                        " declared");
            // Each column is parsed, even those the reader does not keep, so text in an unused
            // column is reported as an error with its vertex number.
            values.resize(tokens.size());
            for (std::size_t k = 0; k < tokens.size(); ++k)
                if (!parseNumber(tokens[k], values[k]))
                    in.fail("vertex " + std::to_string(i) + ": " + quoted(tokens[k]) +
                            " is not a number");
            out.positions[i].set(static_cast<float>(values[layout.x.offset]),
                                 static_cast<float>(values[layout.y.offset]),
                                 static_cast<float>(values[layout.z.offset]));
            if (colors) {
                bool f = layout.colorsFloating();
                out.colors[i].set(
                    colorByte(values[layout.r.offset], f), colorByte(values[layout.g.offset], f),
                    colorByte(values[layout.b.offset], f),
                    layout.a.present ? colorByte(values[layout.a.offset], isFloating(layout.a.type))
                                     : 255);
            }
            ++i;
        }
        return;
    }

    for (std::size_t e = 0; e < vertexIndex; ++e) {
        const PlyElement& el = elements[e];
        bool elFixed = true;
        std::size_t elStride = 0;
        for (const PlyProperty& p : el.properties) {
            elFixed = elFixed && !p.list;
            // The least a record can take: a list counts just for its length field, as it may be
            // empty. A "list uchar int" property therefore adds 1 byte and a float adds 4.
            elStride += p.list ? sizeOf(p.countType) : sizeOf(p.type);
        }
        checkFits(in, el.count, elStride, "records before the vertices");
        for (std::uint64_t i = 0; i < el.count; ++i)
            skipPlyListRecord(in, el, swap);
    }
    // For the vertices the stride is exact, because lists have been refused, so this check covers
    // their whole data before the arrays are sized.
    checkFits(in, vertex.count, stride, "vertices");
    readBinaryRecords(in, vertex.count, stride, layout, swap, out);
}

// --- PCD -------------------------------------------------------------------------------------

/** LZF decompression, as PCD's binary_compressed uses it: each run starts with a control byte,
 *  below 32 a run of that many plus one literal bytes, otherwise a back reference of length
 *  (ctrl >> 5) + 2 (7 meaning a further length byte) at distance ((ctrl & 31) << 8 | next) + 1.
 *  Returns false for data that does not decode to exactly outSize bytes. */
bool lzfDecompress(const unsigned char* in, std::size_t inSize, unsigned char* out,
                   std::size_t outSize)
{
    const unsigned char* ip = in;
    const unsigned char* const inEnd = in + inSize;
    // Bytes written so far. It never exceeds outSize, so outSize - op in the checks below cannot
    // wrap round.
    std::size_t op = 0;
    while (ip < inEnd) {
        unsigned int ctrl = *ip++;
        if (ctrl < 32) {
            std::size_t len = ctrl + 1;
            // Both ends are checked before copying: the input must still hold the literal bytes
            // and the output must have room for them. A control byte of 4, for instance, needs 5
            // bytes on each side.
            if (static_cast<std::size_t>(inEnd - ip) < len || outSize - op < len) return false;
            std::memcpy(out + op, ip, len);
            ip += len;
            op += len;
        } else {
            std::size_t len = ctrl >> 5;
            // The largest three-bit length says that one more byte extends it. That byte comes
            // before the low byte of the distance, so the order of these reads matters.
            if (len == 7) {
                if (ip >= inEnd) return false;
                len += *ip++;
            }
            len += 2;
            if (ip >= inEnd) return false;
            // Traced for control byte 0x41 followed by 0x05: the length is 2 + 2 = 4, and the
            // distance is (1 << 8 | 5) + 1 = 262, so four bytes are copied from 262 bytes back.
            std::size_t distance = ((ctrl & 31u) << 8 | *ip++) + 1;
            // A distance greater than op would reach before the start of the output.
            if (distance > op || outSize - op < len) return false;
            // Copies byte by byte on purpose, since the source may overlap what is being written.
            // With distance 1 the last byte is repeated len times; a block copy would read bytes
            // not yet written.
            for (std::size_t k = 0; k < len; ++k, ++op)
                out[op] = out[op - distance];
        }
    }
    return op == outSize;
}

// One column of the header. The lines SIZE, TYPE and COUNT fill in the entries by position after
// FIELDS has created them; COUNT may be left out, and each field then has one value.
struct PcdField {
    std::string name;
    std::size_t size = 4;
    char type = 'F';
    std::size_t count = 1;
};

// Maps a TYPE letter and SIZE to a scalar type. Pairs outside the table, such as 8-byte integers
// or 2-byte floats, give false, and readPcd then refuses the file even if the reader would not
// keep that field.
bool pcdScalar(const PcdField& f, Scalar& s)
{
    static const struct {
        char type;
        std::size_t size;
        Scalar scalar;
    } types[] = {{'F', 4, Scalar::Float32}, {'F', 8, Scalar::Float64}, {'I', 1, Scalar::Int8},
                 {'I', 2, Scalar::Int16},   {'I', 4, Scalar::Int32},   {'U', 1, Scalar::UInt8},
                 {'U', 2, Scalar::UInt16},  {'U', 4, Scalar::UInt32}};
    for (const auto& t : types)
        if (t.type == f.type && t.size == f.size) {
            s = t.scalar;
            return true;
        }
    return false;
}

// Works in three stages: header lines up to DATA, a check that the header agrees with itself, and
// then one of three ways to read the points. The Layout and stride computed in between serve all
// three.
void readPcd(Input& in, CloudData& out)
{
    std::string line;
    std::vector<std::string_view> tokens;
    std::vector<PcdField> fields;
    bool haveSize = false, haveType = false, haveWidth = false, haveHeight = false,
         havePoints = false;
    std::uint64_t width = 0, height = 0, points = 0;
    std::string data;
    std::size_t headerBytes = 0;
    // Ends as soon as a DATA line gives its kind. The input then stands exactly at the first byte
    // of the points, so no further line may be read before the data is.
    while (data.empty()) {
        if (!in.line(line)) in.fail("the header has no DATA line");
        headerBytes += line.size() + 1;
        if (headerBytes > maxHeader)
            in.fail("the header is longer than " + std::to_string(maxHeader) + " bytes");
        split(line, tokens);
        if (tokens.empty() || tokens[0][0] == '#') continue;
        std::string_view key = tokens[0];
        std::size_t n = tokens.size() - 1;
        // Requires one entry per field, so entries always have a field to go to. It also means
        // that SIZE, TYPE and COUNT lines with entries have to follow FIELDS.
        auto sameCount = [&](const char* what) {
            if (n != fields.size())
                in.fail(std::string(what) + " has " + std::to_string(n) + " entries for " +
                        std::to_string(fields.size()) + " fields");
        };
        if (key == "VERSION" || key == "VIEWPOINT") continue;
        if (key == "FIELDS") {
            // A second FIELDS line would add fields that the earlier SIZE and TYPE lines did not
            // describe.
            if (!fields.empty() || n == 0) in.fail("FIELDS is repeated or empty");
            for (std::size_t k = 1; k < tokens.size(); ++k)
                fields.push_back(PcdField{std::string(tokens[k])});
        } else if (key == "SIZE") {
            sameCount("SIZE");
            for (std::size_t k = 0; k < n; ++k) {
                unsigned int s = 0;
                if (!parseNumber(tokens[k + 1], s) || (s != 1 && s != 2 && s != 4 && s != 8))
                    in.fail("SIZE " + quoted(tokens[k + 1]) + " is not 1, 2, 4 or 8");
                fields[k].size = s;
            }
            haveSize = true;
        } else if (key == "TYPE") {
            sameCount("TYPE");
            for (std::size_t k = 0; k < n; ++k) {
                std::string_view t = tokens[k + 1];
                if (t.size() != 1 || (t[0] != 'F' && t[0] != 'I' && t[0] != 'U'))
                    in.fail("TYPE " + quoted(t) + " is not F, I or U");
                fields[k].type = t[0];
            }
            haveType = true;
        } else if (key == "COUNT") {
            sameCount("COUNT");
            for (std::size_t k = 0; k < n; ++k) {
                unsigned int c = 0;
                // At most 1048576 values per field, which keeps the sums of size times count well
                // inside 64 bits while the stride is added up.
                if (!parseNumber(tokens[k + 1], c) || c == 0 || c > 1 << 20)
                    in.fail("COUNT " + quoted(tokens[k + 1]) + " is not a count");
                fields[k].count = c;
            }
        } else if (key == "WIDTH" && n == 1) {
            width = parseCount(in, tokens[1], "WIDTH");
            haveWidth = true;
        } else if (key == "HEIGHT" && n == 1) {
            height = parseCount(in, tokens[1], "HEIGHT");
            haveHeight = true;
        } else if (key == "POINTS" && n == 1) {
            points = parseCount(in, tokens[1], "POINTS");
            havePoints = true;
        } else if (key == "DATA" && n == 1) {
            // Copied because it is compared again long after line has been read over in the ASCII
            // branch.
            data = std::string(tokens[1]);
        } else {
            in.fail("unknown header line " + quoted(line));
        }
    }
    if (fields.empty() || !haveSize || !haveType) in.fail("the header lacks FIELDS, SIZE or TYPE");
    // The limit is tested by division so that it does not depend on the product. For 65536 by
    // 65536, 4294967295 / 65536 is 65535, and 65536 exceeds it. A height of 0 skips the division
    // and gives a cloud of no points.
    if (haveWidth && haveHeight) {
        if (height != 0 && width > maxPoints / height)
            in.fail("WIDTH times HEIGHT is more points than a cloud holds");
        if (!havePoints)
            points = width * height;
        else if (points != width * height)
            in.fail("POINTS " + std::to_string(points) + " is not WIDTH times HEIGHT (" +
                    std::to_string(width * height) + ")");
    } else if (!havePoints) {
        in.fail("the header gives neither POINTS nor WIDTH and HEIGHT");
    }

    Layout layout;
    std::size_t stride = 0;
    // Counts values where stride counts bytes. For x, y, z, normal and rgb of 4 bytes each, normal
    // with COUNT 3, the byte offsets are 0, 4, 8, 12 and 24 with a stride of 28, and the token
    // indexes are 0, 1, 2, 3 and 6 with 7 values.
    std::size_t values = 0;
    std::vector<std::size_t> offsets; // byte offset of each field in a record
    for (const PcdField& f : fields) {
        Scalar s;
        if (!pcdScalar(f, s))
            in.fail("field " + quoted(f.name) + " has TYPE " + std::string(1, f.type) +
                    " with SIZE " + std::to_string(f.size));
        Field field;
        field.offset = data == "ascii" ? values : stride;
        field.type = s;
        // A field with several values per point cannot be a coordinate or a packed colour, though
        // it still takes up its space in the record.
        field.present = f.count == 1;
        offsets.push_back(stride);
        stride += f.size * f.count;
        values += f.count;
        Field* target = nullptr;
        if (f.name == "x")
            target = &layout.x;
        else if (f.name == "y")
            target = &layout.y;
        else if (f.name == "z")
            target = &layout.z;
        else if ((f.name == "rgb" || f.name == "rgba") && f.size == 4)
            target = &layout.packed;
        if (target && field.present && !target->present) {
            *target = field;
            if (target == &layout.packed) layout.packedAlpha = f.name == "rgba";
        }
    }
    if (!layout.x.present || !layout.y.present || !layout.z.present)
        in.fail("the fields have no x, y and z");
    // Records of at most the buffer's size: larger ones are no point-cloud's, and with them the
    // sizes of the data (points times record) could wrap round in 64 bits.
    if (stride > bufferSize)
        in.fail("a record is longer than " + std::to_string(bufferSize) + " bytes");

    if (data == "ascii") {
        checkFits(in, points, 2 * values, "points");
        bool colors = layout.hasColors();
        out.positions.resize(points);
        if (colors) out.colors.resize(points);
        // Used here only to unpack colours that are already numbers, so byte order plays no part.
        RecordDecoder decode{layout, false};
        for (std::uint64_t i = 0; i < points;) {
            if (!in.line(line))
                in.fail("the file ends after " + std::to_string(i) + " of the " +
                        std::to_string(points) + " points that the header declares");
            split(line, tokens);
            if (tokens.empty()) continue;
            if (tokens.size() != values)
                in.fail("point " + std::to_string(i) + " has " + std::to_string(tokens.size()) +
                        " values, not the " + std::to_string(values) + " declared");
            // Parses a column on demand, so the text in columns that the reader does not keep is
            // counted but not examined.
            auto number = [&](const Field& f) {
                double v;
                std::string_view t = tokens[f.offset];
                if (!parseNumber(t, v))
                    in.fail("point " + std::to_string(i) + ": " + quoted(t) + " is not a number");
                return v;
            };
            out.positions[i].set(static_cast<float>(number(layout.x)),
                                 static_cast<float>(number(layout.y)),
                                 static_cast<float>(number(layout.z)));
            if (colors) {
                // A packed colour is written as the number its four bytes make: a float for
                // TYPE F, an integer for TYPE U or I.
                std::uint32_t bits;
                // The colour is the float's bit pattern and not its value, so the bytes are
                // copied. A text of "1" has the bits 0x3F800000 and so gives red 128, green 0 and
                // blue 0.
                if (layout.packed.type == Scalar::Float32) {
                    float f = static_cast<float>(number(layout.packed));
                    std::memcpy(&bits, &f, 4);
                } else {
                    double v = number(layout.packed);
                    // The range takes in signed and unsigned 32-bit values alike. Being negated,
                    // the test also refuses NaN.
                    if (!(v >= std::numeric_limits<std::int32_t>::min() && v <= 4294967295.0))
                        in.fail("point " + std::to_string(i) + ": the colour is not four bytes");
                    // A negative value goes through a signed integer first, because converting a
                    // negative double straight to an unsigned type is undefined. So -1 becomes
                    // 0xFFFFFFFF, the same four bytes.
                    bits = v < 0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(v))
                                 : static_cast<std::uint32_t>(v);
                }
                out.colors[i] = decode.unpackRgba(bits);
            }
            ++i;
        }
    } else if (data == "binary") {
        checkFits(in, points, stride, "points");
        readBinaryRecords(in, points, stride, layout, !hostIsLittleEndian(), out);
    } else if (data == "binary_compressed") {
        // Two 32-bit numbers precede the compressed data: its length in the file and then its
        // length once decompressed.
        if (!in.ensure(8)) in.fail("the file ends before the sizes of its compressed data");
        std::uint32_t compressed = load<std::uint32_t>(in.data(), !hostIsLittleEndian());
        std::uint32_t raw = load<std::uint32_t>(in.data() + 4, !hostIsLittleEndian());
        in.consume(8);
        // Compared in 64 bits, so a product beyond 32 bits does not match by wrapping. Once this
        // holds, the offsets computed below stay inside the decompressed block.
        if (static_cast<std::uint64_t>(raw) != points * stride)
            in.fail("the compressed data holds " + std::to_string(raw) + " bytes, not the " +
                    std::to_string(points * stride) + " of " + std::to_string(points) + " points");
        if (compressed > in.remaining())
            in.fail("the compressed data's " + std::to_string(compressed) +
                    " bytes run past the file's end");
        // No LZF run writes more than 264 bytes from 3 bytes: a larger ratio is a lying size,
        // refused before it is allocated.
        if (static_cast<std::uint64_t>(raw) > static_cast<std::uint64_t>(compressed) * 88)
            in.fail("the compressed data's " + std::to_string(compressed) + " bytes cannot hold " +
                    std::to_string(raw) + " bytes");
        // The decompressor needs its input in one piece, and that may be larger than the read
        // buffer, so the data is gathered here first.
        std::vector<unsigned char> packed(compressed);
        for (std::size_t done = 0; done < compressed;) {
            if (in.available() == 0 && !in.refill())
                in.fail("the file ends inside its compressed data");
            std::size_t k = std::min<std::size_t>(compressed - done, in.available());
            std::memcpy(packed.data() + done, in.data(), k);
            in.consume(k);
            done += k;
        }
        std::vector<unsigned char> rawData(raw);
        if (!lzfDecompress(packed.data(), packed.size(), rawData.data(), rawData.size()))
            in.fail("the compressed data is damaged");
        // No bytes are read during decompression, so this gives the callback a chance to cancel
        // before the points are unpacked.
        in.report();
        // Field-major: every point's value of the first field, then of the second, and so on; a
        // field's values at points times its record offset, a field's size apart.
        Layout major = layout;
        // Turns a field's offset in a record into the start of its column in the block, and
        // returns the distance between two points' values. With 100 points and 4-byte x, y and z,
        // y moves from 4 to 400, and the y of point 5 is at 400 + 5 * 4 = 420.
        auto place = [&](Field& f) {
            // Finds the field by its offset, which identifies it: each field takes at least one
            // byte, so no two start at the same place.
            for (std::size_t k = 0; k < fields.size(); ++k)
                if (offsets[k] == f.offset) {
                    f.offset = offsets[k] * points;
                    return fields[k].size * fields[k].count;
                }
            return std::size_t(0);
        };
        std::size_t sx = place(major.x), sy = place(major.y), sz = place(major.z);
        std::size_t sc = major.packed.present ? place(major.packed) : 0;
        const char* base = reinterpret_cast<const char*>(rawData.data());
        bool swap = !hostIsLittleEndian();
        out.positions.resize(points);
        if (major.packed.present) out.colors.resize(points);
        RecordDecoder decode{major, swap};
        for (std::uint64_t i = 0; i < points; ++i) {
            out.positions[i].set(
                loadCoordinate(base + major.x.offset + i * sx, major.x.type, swap),
                loadCoordinate(base + major.y.offset + i * sy, major.y.type, swap),
                loadCoordinate(base + major.z.offset + i * sz, major.z.type, swap));
            if (major.packed.present)
                out.colors[i] = decode.unpackRgba(
                    load<std::uint32_t>(base + major.packed.offset + i * sc, swap));
        }
    } else {
        in.fail("DATA " + quoted(data) + " is not ascii, binary or binary_compressed");
    }
}

// --- Text ------------------------------------------------------------------------------------

void readText(Input& in, CloudData& out)
{
    std::string line;
    std::vector<std::string_view> tokens;
    // Held as floats until the file ends, because whether they are bytes or fractions is known for
    // certain only after the last line.
    std::vector<osg::Vec4> colors;
    // Zero means that no point has been seen yet. The first line with data sets it, and the lines
    // after must match.
    std::size_t columns = 0;
    bool floating = false;
    // Counts blank and comment lines as well, so the number in a message is the one a text editor
    // shows.
    std::uint64_t lineNumber = 0;
    double v[7];
    while (in.line(line)) {
        ++lineNumber;
        split(line, tokens);
        if (tokens.empty() || tokens[0][0] == '#' || tokens[0].substr(0, 2) == "//") continue;
        if (columns == 0) {
            columns = tokens.size();
            // Besides settling the format, this keeps the number of columns within the seven
            // places of v.
            if (columns != 3 && columns != 6 && columns != 7)
                in.fail("line " + std::to_string(lineNumber) + " has " + std::to_string(columns) +
                        " values: a point is x y z, x y z r g b or x y z r g b a");
        } else if (tokens.size() != columns) {
            in.fail("line " + std::to_string(lineNumber) + " has " + std::to_string(tokens.size()) +
                    " values where the lines before have " + std::to_string(columns));
        }
        for (std::size_t k = 0; k < columns; ++k) {
            if (!parseNumber(tokens[k], v[k]))
                in.fail("line " + std::to_string(lineNumber) + ": " + quoted(tokens[k]) +
                        " is not a number");
            // Judged by how a number is written, because its value does not tell: "1 0 0" is an
            // almost black red of 1 out of 255, while "1.0 0 0" is full red. One such value
            // anywhere in the file decides for the whole of it.
            if (k >= 3 && !floating && tokens[k].find_first_of(".eE") != std::string_view::npos)
                floating = true;
        }
        // The other formats check their declared count, but text declares none, so the limit is
        // tested as points arrive.
        if (out.positions.size() == maxPoints)
            in.fail("the file holds more points than a cloud holds");
        out.positions.emplace_back(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                   static_cast<float>(v[2]));
        if (columns >= 6)
            colors.emplace_back(static_cast<float>(v[3]), static_cast<float>(v[4]),
                                static_cast<float>(v[5]),
                                columns == 7 ? static_cast<float>(v[6]) : 1.0f);
    }
    // Colours are bytes 0 to 255 unless a colour value of the file is written with a point or an
    // exponent; then all of them are 0 to 1. A missing alpha is opaque.
    out.colors.resize(colors.size());
    // The second pass, now that the scale is settled. Without colour columns the list is empty and
    // the cloud stays without colours.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const osg::Vec4& c = colors[i];
        out.colors[i].set(colorByte(c.r(), floating), colorByte(c.g(), floating),
                          colorByte(c.b(), floating),
                          columns == 6 ? 255 : colorByte(c.a(), floating));
    }
}

// --- Writing ---------------------------------------------------------------------------------

/** A file written under a temporary name beside its place, renamed there when it is whole. */
class Output {
public:
    explicit Output(const std::string& path) : _path(path), _temporary(path + ".XXXXXX")
    {
        // mkstemp replaces the six X characters in place with the name it chose, so _temporary
        // then holds the real name for the rename or removal. Being in the same directory as the
        // target, the file can be renamed without crossing file systems.
        _fd = ::mkstemp(&_temporary[0]);
        if (_fd < 0) fail(std::string("cannot create a file beside it: ") + std::strerror(errno));
        ::fchmod(_fd, 0644 & ~currentUmask());
    }

    ~Output()
    {
        // A descriptor still open means that finish was not reached, for example because an
        // exception was thrown. The partial file is then removed, and whatever stood at the path
        // is untouched.
        if (_fd >= 0) {
            ::close(_fd);
            ::unlink(_temporary.c_str());
        }
    }

    // Two owners would each close the descriptor and remove the file.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    [[noreturn]] void fail(const std::string& fault) const { throw CloudFileError(_path, fault); }

    void write(const char* data, std::size_t n)
    {
        // Flushing first keeps the bytes in order: the buffer is empty by the time a large block
        // goes straight to the file below.
        if (_buffer.size() + n > bufferSize) flush();
        if (n > bufferSize) {
            writeAll(data, n);
            return;
        }
        _buffer.append(data, n);
    }
    void write(std::string_view s) { write(s.data(), s.size()); }

    // Has to be the last call after all writes. An Output destroyed without it discards the file.
    void finish()
    {
        // Done while _fd is still set, so that a failed write here leaves the removal to the
        // destructor.
        flush();
        int fd = _fd;
        // Cleared before closing so that the destructor does not close the descriptor again; from
        // here on this method removes the temporary file itself.
        _fd = -1;
        if (::close(fd) != 0) {
            ::unlink(_temporary.c_str());
            fail(std::string("write failed: ") + std::strerror(errno));
        }
        if (::rename(_temporary.c_str(), _path.c_str()) != 0) {
            // Kept because the unlink that follows may overwrite errno, and the message should
            // give the reason for the failed rename.
            int e = errno;
            ::unlink(_temporary.c_str());
            fail(std::string("cannot rename the written file into place: ") + std::strerror(e));
        }
    }

private:
    static mode_t currentUmask()
    {
        mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }

    void flush()
    {
        writeAll(_buffer.data(), _buffer.size());
        _buffer.clear();
    }

    void writeAll(const char* data, std::size_t n)
    {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped. An
        // interrupted call wrote nothing and is repeated.
        while (n > 0) {
            ssize_t k = ::write(_fd, data, n);
            if (k < 0 && errno == EINTR) continue;
            if (k < 0) fail(std::string("write failed: ") + std::strerror(errno));
            data += k;
            n -= static_cast<std::size_t>(k);
        }
    }

    std::string _path;
    std::string _temporary;
    std::string _buffer;
    // -1 also tells the destructor that there is no temporary file left to remove.
    int _fd = -1;
};

// The counterpart of load: copies the value's bytes, reverses them if the file's order differs
// from the host's, and adds them to the buffered output.
template <class T> void store(Output& out, T value, bool swap)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (swap) std::reverse(bytes, bytes + sizeof(T));
    out.write(bytes, sizeof(T));
}

/** Appends a float in the shortest text that reads back as the same float. */
void appendFloat(std::string& s, float v)
{
    // to_chars does not end the text with a zero byte, so the length comes from the pointer it
    // returns.
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v);
    s.append(text, r.ptr);
}

void appendInt(std::string& s, unsigned int v)
{
    // An unsigned 32-bit value has at most 10 digits, so the array has room and the result needs
    // no check.
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, v);
    s.append(text, r.ptr);
}

} // namespace

// Picks the parser by the file's first bytes and not by its name; anything that is neither PLY nor
// PCD is tried as text. Cancelling from the callback leaves through CloudReadCancelled, and the
// partly filled data is dropped.
CloudData readCloudData(const std::string& path, const CloudProgress& progress)
{
    Input in(path, progress);
    CloudData out;
    try {
        // Makes the start visible without consuming it, so the parser chosen still sees the whole
        // file. Capped at the file's size, since files shorter than 16 bytes are allowed.
        in.ensure(std::min<std::uint64_t>(in.size(), 16));
        std::string_view head(in.data(), in.available());
        auto startsWith = [&](std::string_view p) { return head.substr(0, p.size()) == p; };
        // The line end is part of the test, so a text that merely starts with the letters ply is
        // not taken for one.
        if (startsWith("ply\n") || startsWith("ply\r\n")) {
            readPly(in, out);
        } else if (startsWith("# .PCD") || startsWith("VERSION") || startsWith("FIELDS")) {
            readPcd(in, out);
        } else {
            readText(in, out);
        }
    } catch (const std::bad_alloc&) {
        // Memory failures from growing the point arrays are turned into the same error type as
        // faults in the file, so callers have one kind to handle.
        in.fail("not enough memory for its points");
    } catch (const std::length_error&) {
        in.fail("not enough memory for its points");
    }
    // Tells the callback once more after parsing, which is also its last chance to cancel before
    // the result is returned.
    in.report();
    return out;
}

osg::ref_ptr<PointCloud3D> readPointCloud(const std::string& path, const CloudProgress& progress)
{
    CloudData data = readCloudData(path, progress);
    osg::ref_ptr<PointCloud3D> cloud = new PointCloud3D;
    // The conversion loses nothing, because the parsers refuse more points than an unsigned int
    // can count.
    unsigned int n = static_cast<unsigned int>(data.positions.size());
    if (data.colors.empty())
        cloud->setPoints(data.positions.data(), n);
    else
        cloud->setPoints(data.positions.data(), data.colors.data(), n);
    return cloud;
}

void writeCloudData(const std::string& path, CloudFileFormat format, const osg::Vec3* positions,
                    const osg::Vec4ub* colors, std::size_t count)
{
    // Created before the format is looked at. If the format turns out to be unknown, the exception
    // below destroys this object and the temporary file goes with it.
    Output out(path);
    std::string header;
    // True once a point is found that isn't opaque. The text format uses it to choose between six
    // and seven columns, as all its lines must have the same number.
    bool alpha = false;
    if (colors)
        for (std::size_t i = 0; i < count && !alpha; ++i)
            alpha = colors[i].a() != 255;
    switch (format) {
    case CloudFileFormat::PlyAscii:
    case CloudFileFormat::PlyBinaryLittleEndian:
    case CloudFileFormat::PlyBinaryBigEndian: {
        const char* kind = format == CloudFileFormat::PlyAscii ? "ascii"
                           : format == CloudFileFormat::PlyBinaryLittleEndian
                               ? "binary_little_endian"
                               : "binary_big_endian";
        header = std::string("ply\nformat ") + kind +
                 " 1.0\ncomment written by libvelkreaders\nelement vertex " +
                 std::to_string(count) + "\nproperty float x\nproperty float y\nproperty float z\n";
        if (colors)
            header += "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty "
                      "uchar alpha\n";
        header += "end_header\n";
        out.write(header);
        // The ASCII variant leaves the switch here and shares the line loop at the end of the
        // function, while the binary ones are completed in this block.
        if (format == CloudFileFormat::PlyAscii) break;
        // Swaps when exactly one of host and file is little-endian. The colour bytes below are
        // single bytes in the order red, green, blue, alpha and need no swapping.
        bool swap = hostIsLittleEndian() != (format == CloudFileFormat::PlyBinaryLittleEndian);
        for (std::size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k)
                store(out, positions[i][k], swap);
            if (colors) out.write(reinterpret_cast<const char*>(colors[i].ptr()), 4);
        }
        out.finish();
        return;
    }
    case CloudFileFormat::PcdAscii:
    case CloudFileFormat::PcdBinary:
        // The opening comment is what readCloudData looks for when it chooses the PCD parser, so
        // it has to stay the first line.
        header = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n";
        header += colors ? "FIELDS x y z rgba\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n"
                         : "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
        header += "WIDTH " + std::to_string(count) +
                  "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + std::to_string(count) +
                  "\nDATA " + (format == CloudFileFormat::PcdAscii ? "ascii" : "binary") + "\n";
        out.write(header);
        if (format == CloudFileFormat::PcdBinary) {
            // PCD binary data is written little-endian, as readPcd expects it, whatever the host.
            bool swap = !hostIsLittleEndian();
            for (std::size_t i = 0; i < count; ++i) {
                for (int k = 0; k < 3; ++k)
                    store(out, positions[i][k], swap);
                if (colors) {
                    const osg::Vec4ub& c = colors[i];
                    // Builds the layout that unpackRgba takes apart: alpha 128, red 255, green 64
                    // and blue 0 make 0x80FF4000.
                    store(out,
                          std::uint32_t(c.a()) << 24 | std::uint32_t(c.r()) << 16 |
                              std::uint32_t(c.g()) << 8 | c.b(),
                          swap);
                }
            }
            out.finish();
            return;
        }
        break;
    case CloudFileFormat::Text:
        break;
    default:
        throw std::invalid_argument("libvelkreaders: no such file format");
    }

    // The text layouts: one point a line, its colour as bytes 0 to 255.
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (k) s += ' ';
            appendFloat(s, positions[i][k]);
        }
        if (colors) {
            const osg::Vec4ub& c = colors[i];
            // The header declares one rgba column of TYPE U, so the four bytes are written as a
            // single decimal number and not as four columns.
            if (format == CloudFileFormat::PcdAscii) {
                s += ' ';
                appendInt(s, std::uint32_t(c.a()) << 24 | std::uint32_t(c.r()) << 16 |
                                 std::uint32_t(c.g()) << 8 | c.b());
            } else {
                // PLY always gets four values, because its header has declared alpha. Plain text
                // gets the fourth only if some point needs it. Both are whole numbers without a
                // point or exponent, which is how readText recognises colours from 0 to 255.
                int n = format == CloudFileFormat::PlyAscii || alpha ? 4 : 3;
                for (int k = 0; k < n; ++k) {
                    s += ' ';
                    appendInt(s, c[k]);
                }
            }
        }
        s += '\n';
        // Hands the text over in pieces of about half the buffer, so memory use does not grow with
        // the number of points.
        if (s.size() > bufferSize / 2) {
            out.write(s);
            s.clear();
        }
    }
    out.write(s);
    out.finish();
}

// Copies the cloud's points and colours out as plain arrays and passes both on, so the file always
// has colour columns when it is written this way.
void writePointCloud(const std::string& path, CloudFileFormat format, const PointCloud3D& cloud)
{
    unsigned int n = cloud.getNumPoints();
    std::vector<osg::Vec3> positions(n);
    std::vector<osg::Vec4ub> colors(n);
    cloud.getPoints(0, positions.data(), n);
    cloud.getPointColors(0, colors.data(), n);
    writeCloudData(path, format, positions.data(), colors.data(), n);
}

} // namespace libvelkreaders
} // namespace zel
