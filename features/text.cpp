#include "text.h"
#include "pickIndex.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <streambuf>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <osg/Notify>
#include <osgText/Font>

namespace zel {
namespace libvelkfeatures {

namespace {
using Lock = std::lock_guard<std::mutex>;

/** Whether a font may be read from path: false for anything there but a regular file (a FIFO,
 *  a device, a directory, a socket), which is never to be opened: opening a FIFO waits for a
 *  writer, and a device may never end. False too for a path that the system cannot look up
 *  (too long, a loop of links, no permission). A path with nothing there is no file to open,
 *  and may be read as a name: osgText looks for it elsewhere or substitutes a font for it. */
bool mayRead(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) return S_ISREG(status.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

/** Larger than any font file; a larger file is refused unread rather than held in memory. */
constexpr off_t kLargestFont = off_t(256) << 20;

/** Which file, in which version, a font's bytes came from. */
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    long modifiedSeconds;
    long modifiedNanoseconds;

    bool operator<(const FileVersion& other) const
    {
        return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds) <
               std::tie(other.device, other.inode, other.size, other.modifiedSeconds,
                        other.modifiedNanoseconds);
    }
};

/** The version of the file that status describes. */
FileVersion versionOf(const struct stat& status)
{
    return FileVersion{status.st_dev, status.st_ino, status.st_size, long(status.st_mtim.tv_sec),
                       long(status.st_mtim.tv_nsec)};
}

/** The bytes of a regular file and the version they were read from. */
struct FileBytes {
    std::string bytes;
    FileVersion version;
};

/** The bytes of the regular file at path, read through one descriptor. The open cannot wait: a
 *  FIFO or a device put at path after any check would make a plain open wait for a writer or a
 *  carrier. What it opened is read only when it is a regular file. Nothing when it is none, or
 *  cannot be opened or read, or is larger than any font. */
std::optional<FileBytes> readRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kLargestFont)
        return std::nullopt;
    const FileVersion version = versionOf(status);
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        // The file may have grown since fstat: read on to its end, within the bound.
        if (filled == bytes.size()) bytes.resize(filled + 64 * 1024);
        const ssize_t n = ::read(fd, &bytes[filled], bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || off_t(filled) + n > kLargestFont) return std::nullopt;
        if (n == 0) break;
        filled += std::size_t(n);
    }
    bytes.resize(filled);
    return FileBytes{std::move(bytes), version};
}

/** The bytes of a texture font file (.txf), read as its header says they lie: the 4-byte magic,
 *  a 32-bit word that gives the byte order, six 32-bit fields, a table of 12-byte glyphs and the
 *  texture. */
class TextureFontBytes {
public:
    explicit TextureFontBytes(const std::string& bytes) : _bytes(bytes) {}

    /** Why the bytes are no texture font that a reader may be given, or nothing when they are
     *  one: every count and size is checked against the file's length, every glyph's rectangle
     *  against the texture, and the texture's sides against kLargestSide, so that a reader
     *  trusting the header never reads past the file, waits at its end, or makes a texture of a
     *  side no GL takes. */
    std::optional<std::string> fault()
    {
        if (_bytes.size() < kHeader) return "shorter than the texture font header";
        if (_bytes.compare(0, 4, "\xfftxf", 4) != 0) return "no texture font magic";
        const std::uint32_t order = word32(4);
        if (order == 0x78563412u)
            _swapped = true;
        else if (order != 0x12345678u)
            return "no byte order word in the header";
        const std::int32_t format = int32(8), width = int32(12), height = int32(16);
        const std::int32_t ascent = int32(20), descent = int32(24), glyphs = int32(28);
        if (format != kBytes && format != kBitmap) return "a texture format other than 0 or 1";
        if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide)
            return "a texture of " + std::to_string(width) + " by " + std::to_string(height) +
                   " texels, not 1 to " + std::to_string(kLargestSide) + " a side";
        if (ascent < 0 || descent < 0 || ascent > kLargestSide || descent > kLargestSide ||
            ascent + descent == 0)
            return "an ascent of " + std::to_string(ascent) + " and a descent of " +
                   std::to_string(descent) + ", not 0 to " + std::to_string(kLargestSide) +
                   " and not both 0";
        const std::size_t rowBytes =
            format == kBytes ? std::size_t(width) : (std::size_t(width) + 7) / 8;
        const std::size_t texture = rowBytes * std::size_t(height);
        // The count is checked against the room for glyphs before it is multiplied.
        if (glyphs < 1 || std::size_t(glyphs) > (_bytes.size() - kHeader) / kGlyph ||
            kHeader + std::size_t(glyphs) * kGlyph + texture > _bytes.size())
            return std::to_string(std::uint32_t(glyphs)) + " glyphs and a texture of " +
                   std::to_string(texture) + " bytes in a file of " + std::to_string(_bytes.size());
        for (std::int32_t i = 0; i < glyphs; ++i) {
            const std::size_t at = kHeader + std::size_t(i) * kGlyph;
            const int w = static_cast<unsigned char>(_bytes[at + 2]);
            const int h = static_cast<unsigned char>(_bytes[at + 3]);
            const int x = int16(at + 8), y = int16(at + 10);
            if (x < 0 || y < 0 || x + w > width || y + h > height)
                return "glyph " + std::to_string(i) + " at " + std::to_string(x) + ", " +
                       std::to_string(y) + ", " + std::to_string(w) + " by " + std::to_string(h) +
                       ", outside the texture";
        }
        return std::nullopt;
    }

    /** The largest side of a texture font's texture: one that every GL takes. */
    static constexpr std::int32_t kLargestSide = 4096;

private:
    static constexpr std::size_t kHeader = 32, kGlyph = 12;
    static constexpr std::int32_t kBytes = 0, kBitmap = 1;

    std::uint32_t word32(std::size_t at) const
    {
        std::uint32_t value;
        std::memcpy(&value, &_bytes[at], sizeof value);
        return _swapped ? __builtin_bswap32(value) : value;
    }
    std::int32_t int32(std::size_t at) const { return static_cast<std::int32_t>(word32(at)); }
    std::int16_t int16(std::size_t at) const
    {
        std::uint16_t value;
        std::memcpy(&value, &_bytes[at], sizeof value);
        return static_cast<std::int16_t>(_swapped ? __builtin_bswap16(value) : value);
    }

    const std::string& _bytes;
    bool _swapped = false;
};

/** A stream of bytes held in memory, read where they lie. */
class ByteStream : public std::streambuf {
public:
    explicit ByteStream(std::string& bytes)
    {
        setg(&bytes[0], &bytes[0], &bytes[0] + bytes.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        const off_type end = egptr() - eback();
        const off_type from = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : end;
        if (off < -from || off > end - from) return pos_type(off_type(-1));
        setg(eback(), eback() + from + off, egptr());
        return pos_type(from + off);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

/** A font that FreeType read from a file's bytes, named after the file: osgText names a font
 *  read from a stream after nothing, and getFileName() is what labels report and what scene
 *  files write for the font. */
class FontFile : public osgText::Font {
public:
    FontFile(osgText::Font& read, std::string file) : _file(std::move(file))
    {
        osg::ref_ptr<FontImplementation> implementation = read.getImplementation();
        read.setImplementation(nullptr);
        setImplementation(implementation.get());
    }

    std::string getFileName() const override { return _file; }

private:
    std::string _file;
};

/** The font that FreeType makes of a file's bytes, named after the file; null when they hold
 *  none. */
osg::ref_ptr<osgText::Font> fontOf(std::string& bytes, const std::string& path)
{
    ByteStream buffer(bytes);
    std::istream stream(&buffer);
    osg::ref_ptr<osgText::Font> read = osgText::readRefFontStream(stream);
    if (!read || !read->getImplementation()) return nullptr;
    return new FontFile(*read, path);
}

/** The fonts read so far, by the path read, kept as osgDB keeps the fonts that osgText reads, so
 *  that labels in one font share it and its glyph textures.
 *
 *  Files are read without the lock, so that a slow file holds up no other font; fonts are made
 *  from the bytes under it. Two threads that read one font at once therefore never both make
 *  it: OpenSceneGraph's FreeType plugin takes a font that goes out of its list of fonts without
 *  the lock under which it adds one, so a font made and thrown away while another thread makes
 *  a font corrupts that list. Files that hold no font are remembered by version: the plugin
 *  keeps the copy of the bytes of each file it refuses, so reading one again would take more
 *  memory each time. */
class FontFiles {
public:
    osg::ref_ptr<osgText::Font> fontAt(const std::string& path)
    {
        {
            Lock lock(_mutex);
            auto found = _fonts.find(path);
            if (found != _fonts.end()) return found->second;
        }
        std::optional<FileBytes> file = readRegularFile(path);
        if (!file) return nullptr;
        if (isTextureFont(path)) return textureFontAt(path, *file);
        Lock lock(_mutex);
        auto found = _fonts.find(path);
        if (found != _fonts.end()) return found->second; // another thread made it meanwhile
        if (_refused.count(file->version)) return nullptr;
        osg::ref_ptr<osgText::Font> font = fontOf(file->bytes, path);
        if (!font) {
            _refused.insert(file->version);
            return nullptr;
        }
        return _fonts.emplace(path, font).first->second;
    }

private:
    /** Whether path names a texture font (.txf), which FreeType does not read. */
    static bool isTextureFont(const std::string& path)
    {
        static const char extension[] = ".txf";
        const std::size_t n = sizeof(extension) - 1;
        if (path.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
                return false;
        return true;
    }

    /** A texture font, read by osgText from the file at path, whose bytes, file, were read just
     *  before from a regular file there. Bytes that are no texture font are refused with a
     *  warning, before osgText sees the file, whose reader trusts every count and size in it.
     *  osgText opens the file again, by its path, with none of the locks taken that other calls
     *  need: a FIFO put in its place meanwhile holds up this call alone. */
    osg::ref_ptr<osgText::Font> textureFontAt(const std::string& path, const FileBytes& file)
    {
        if (std::optional<std::string> fault = TextureFontBytes(file.bytes).fault()) {
            OSG_WARN << "velkfeatures: " << path << " is no texture font: " << *fault << std::endl;
            return nullptr;
        }
        // A file changed or replaced after its bytes were checked is not the one checked: it is
        // not handed to osgText, and a font read while it changed is not taken.
        if (!isAt(path, file.version)) return changed(path);
        osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile(path);
        if (!isAt(path, file.version)) return changed(path);
        if (!font || !font->getImplementation()) return nullptr;
        Lock lock(_mutex);
        return _fonts.emplace(path, font).first->second;
    }

    /** Whether the file at path is still the version that was read. */
    static bool isAt(const std::string& path, const FileVersion& version)
    {
        struct stat status;
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
        const FileVersion now = versionOf(status);
        return !(now < version) && !(version < now);
    }

    static osg::ref_ptr<osgText::Font> changed(const std::string& path)
    {
        OSG_WARN << "velkfeatures: " << path << " changed while it was read as a texture font"
                 << std::endl;
        return nullptr;
    }

    std::mutex _mutex;
    std::map<std::string, osg::ref_ptr<osgText::Font>> _fonts;
    std::set<FileVersion> _refused;
};

FontFiles& fontFiles()
{
    static FontFiles* fonts = new FontFiles; // never destroyed: labels may go during exit
    return *fonts;
}

/** The label's drawable: an osgText::Text that leaves laying its glyphs out, which every osgText
 *  setter does at once, to the label's next frame start, or to the first read of its bound or
 *  draw before that; several setters in a row then lay the glyphs out once. It stays an
 *  osgText::Text to every reader and writer of scenes. Once its label has gone, it lays out at
 *  once again, as osgText does. */
class LabelText : public osgText::Text {
public:
    explicit LabelText(Feature& owner) : _owner(&owner) {}

    /** Lays the glyphs out if a setter left them out of date; under the label lock. */
    void layOut()
    {
        if (!_stale) return;
        _stale = false;
        osgText::Text::computeGlyphRepresentation();
    }

    /** The label lets go (allocating nothing): glyphs out of date are laid out when read or
     *  drawn, and later setters lay them out at once. */
    void release() { _owner = nullptr; }

    osg::BoundingBox computeBoundingBox() const override
    {
        layOutForReading();
        return osgText::Text::computeBoundingBox();
    }

    void drawImplementation(osg::RenderInfo& renderInfo) const override
    {
        layOutForReading();
        osgText::Text::drawImplementation(renderInfo);
    }

protected:
    ~LabelText() override {}

    void computeGlyphRepresentation() override
    {
        if (!_owner) {
            osgText::Text::computeGlyphRepresentation();
            return;
        }
        _stale = true;
        // The bound comes from the layout: its next reader lays the glyphs out.
        dirtyBound();
        _owner->recordLayout();
    }

private:
    /** A bound or a draw needs the glyphs: lays them out, if out of date, under the lock. */
    void layOutForReading() const
    {
        if (!_stale) return;
        Lock lock(zel::libvelkfeatures::Text::osgTextMutex());
        const_cast<LabelText*>(this)->layOut();
    }

    Feature* _owner;
    bool _stale = false;
};

} // namespace

std::optional<osg::ref_ptr<osgText::Font>> Text::readFont(const std::string& name)
{
    if (name.empty()) return osg::ref_ptr<osgText::Font>();
    const std::string file = osgText::findFontFile(name);
    if (!mayRead(name) || (!file.empty() && !mayRead(file))) return std::nullopt;
    osg::ref_ptr<osgText::Font> font = fontFiles().fontAt(file.empty() ? name : file);
    if (!font) return std::nullopt;
    return font;
}

std::mutex& Text::osgTextMutex()
{
    static std::mutex mutex;
    return mutex;
}

Text::Text()
{
    // osgText's constructor reaches the shared default font.
    Lock lock(osgTextMutex());
    try {
        _text = new LabelText(*this);
        addDrawable(_text.get());
    } catch (...) {
        // Let the drawable go while the lock is still held, not while the node unwinds.
        removeDrawables(0, getNumDrawables());
        _text = nullptr;
        throw;
    }
}

Text::~Text()
{
    // The last reference to the drawable may go here, and with it references into shared fonts.
    Lock lock(osgTextMutex());
    // Whoever still holds the drawable has it lay its glyphs out by itself from now on.
    if (_text.valid()) static_cast<LabelText*>(_text.get())->release();
    _text = nullptr;
    removeDrawables(0, getNumDrawables());
}

void Text::applyLayout()
{
    Lock lock(osgTextMutex());
    static_cast<LabelText*>(_text.get())->layOut();
}

void Text::setText(const std::string& text)
{
    Lock lock(osgTextMutex());
    _text->setText(text);
}

void Text::setText(const osgText::String& text)
{
    Lock lock(osgTextMutex());
    _text->setText(text);
}

void Text::setFont(const std::string& font)
{
    // Finding and reading a font file may take long, so it runs without the lock.
    if (std::optional<osg::ref_ptr<osgText::Font>> read = readFont(font)) setFont(read->get());
}

void Text::setFont(osgText::Font* font)
{
    Lock lock(osgTextMutex());
    _text->setFont(font);
}

std::string Text::getFont() const
{
    // Fonts are shared between labels; read this one's name under the lock that guards them.
    Lock lock(osgTextMutex());
    const osgText::Font* font = _text->getFont();
    return font ? font->getFileName() : std::string();
}

void Text::setCharacterSize(float height)
{
    Lock lock(osgTextMutex());
    _text->setCharacterSize(height, 1.0f);
    _text->update();
}

void Text::setCharacterSizeMode(osgText::Text::CharacterSizeMode mode)
{
    Lock lock(osgTextMutex());
    _text->setCharacterSizeMode(mode);
}

void Text::setMaximumWidth(float width)
{
    Lock lock(osgTextMutex());
    _text->setMaximumWidth(width);
}

void Text::setMaximumHeight(float height)
{
    Lock lock(osgTextMutex());
    _text->setMaximumHeight(height);
}

void Text::setLayout(osgText::Text::Layout layout)
{
    Lock lock(osgTextMutex());
    _text->setLayout(layout);
}

void Text::setAlignment(osgText::Text::AlignmentType alignment)
{
    Lock lock(osgTextMutex());
    _text->setAlignment(alignment);
}

void Text::setAxisAlignment(osgText::Text::AxisAlignment axis)
{
    Lock lock(osgTextMutex());
    _text->setAxisAlignment(axis);
}

void Text::setAutoRotateToScreen(bool autoRotate)
{
    Lock lock(osgTextMutex());
    _text->setAutoRotateToScreen(autoRotate);
}

void Text::setPosition(const osg::Vec3& position)
{
    Lock lock(osgTextMutex());
    _text->setPosition(position);
}

void Text::setColor(const osg::Vec4& color)
{
    Lock lock(osgTextMutex());
    _text->setColor(color);
}

void Text::setBackdropType(osgText::Text::BackdropType type)
{
    Lock lock(osgTextMutex());
    _text->setBackdropType(type);
}

void Text::setBackdropOffset(float horizontal, float vertical)
{
    Lock lock(osgTextMutex());
    _text->setBackdropOffset(horizontal, vertical);
}

void Text::setBackdropColor(const osg::Vec4& color)
{
    Lock lock(osgTextMutex());
    _text->setBackdropColor(color);
}

bool Text::pickRay(const osg::Vec3& origin, const osg::Vec3& direction, float tolerance,
                   PickResult& result) const
{
    // The box of the glyphs as last laid out and drawn (a label that faces the screen turns with
    // the camera), laid out first if a setter left it out of date.
    const run::Ray ray(origin, direction, tolerance);
    result.index = -1;
    return run::nearestOnBox(_text->getBoundingBox(), ray, result.point);
}

} // namespace libvelkfeatures
} // namespace zel
