// setFont hands the name to osgText, which resolves a font path, reads it with the plugin of its
// kind (freetype, or txf for a texture font) and falls back to its default font for a name it
// cannot resolve.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <osg/Notify>
#include <osg/ref_ptr>
#include <osgText/Font>
#include <osgText/Text>
#include <velkfeatures/handle.h>

#include "fake_jni_env.h"
#include "features/frameGate.h"
#include "features/text.h"
#include "open_hooks.h"
#include "text_lock.h"
#include "zel_libvelk_features_Feature.h"
#include "zel_libvelk_features_Point3D.h"
#include "zel_libvelk_features_Text.h"

using zel::libvelkfeatures::FrameGate;
using zel::libvelkfeatures::Text;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

osgText::Text& drawableOf(Text& text)
{
    return dynamic_cast<osgText::Text&>(*text.getDrawable(0));
}

::testing::AssertionResult lockIsFree()
{
    return velktest::osgTextLockIsFree();
}

class TextFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::ifstream(kDejaVu).good()) GTEST_SKIP() << kDejaVu << " is not installed";
    }
};

template <typename T> void put(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/** What a texture font file holds, field by field; by default one glyph, 'A', 4 by 6 texels at
 *  1,1 of an 8 by 8 texture of a byte a texel, each field in this machine's byte order, as the
 *  format allows. */
struct TextureFont {
    std::string magic = "\xfftxf";
    std::uint32_t order = 0x12345678;
    std::int32_t format = 0, width = 8, height = 8, ascent = 6, descent = 2;
    std::uint32_t glyphs = 1; // as stored, so that 0xffffffff can be written
    std::uint8_t glyphWidth = 4, glyphHeight = 6;
    std::int16_t x = 1, y = 1;
    bool swapped = false;                         // every field in the other byte order
    std::size_t length = std::string::npos;       // the file cut to this many bytes
    std::size_t textureBytes = std::string::npos; // the texture's bytes, when not as its size says

    std::string bytes() const
    {
        std::string b = magic;
        putWord(b, order);
        for (std::int32_t field : {format, width, height, ascent, descent})
            putWord(b, std::uint32_t(field));
        putWord(b, glyphs);
        putHalf(b, 'A');
        b += char(glyphWidth);
        b += char(glyphHeight);
        b += std::string{0, 0, 5, 0}; // x and y offsets, advance, padding
        putHalf(b, std::uint16_t(x));
        putHalf(b, std::uint16_t(y));
        const std::size_t rowBytes =
            format == 1 ? (std::size_t(width) + 7) / 8 : std::size_t(std::max(width, 0));
        const std::size_t texture = textureBytes != std::string::npos
                                        ? textureBytes
                                        : rowBytes * std::size_t(std::max(height, 0));
        b.append(texture, '\x80');
        return b.substr(0, length);
    }

    /** The file, named after tag and this test process. */
    std::string file(const std::string& tag) const
    {
        const std::string path = ::testing::TempDir() + "velk-texture-font-" + tag + "-" +
                                 std::to_string(getpid()) + ".txf";
        std::ofstream(path, std::ios::binary) << bytes();
        return path;
    }

private:
    void putWord(std::string& b, std::uint32_t v) const
    {
        put(b, swapped ? __builtin_bswap32(v) : v);
    }
    void putHalf(std::string& b, std::uint16_t v) const
    {
        put(b, swapped ? __builtin_bswap16(v) : v);
    }
};

std::string textureFontFile()
{
    return TextureFont().file("valid");
}

// Each kind of font file is read by the plugin of its kind, from the bytes read through the
// library's own descriptor. The label reports the file, and its glyphs lay out into textures of
// a font that lives: a texture font makes every glyph while it is read, for the font it is read
// into.
TEST_F(TextFontTest, AFontFileIsReadByThePluginOfItsKind)
{
    struct Case {
        const char* name;
        std::string path;
        const char* implementation; // the class of the plugin's font
        const char* shown;
    };
    for (const Case& c : {Case{"a TrueType file", kDejaVu, "FreeTypeFont", "Velk"},
                          Case{"a texture font file", textureFontFile(), "TXFFont", "A"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(osgText::readRefFontFile(c.path).valid())
            << "osgText cannot read " << c.path << " itself";

        osg::ref_ptr<Text> text = new Text;
        text->setFont(c.path);
        EXPECT_TRUE(lockIsFree());
        EXPECT_EQ(c.path, text->getFont());
        const osgText::Font* font = drawableOf(*text).getFont();
        ASSERT_NE(nullptr, font) << "no font from " << c.path;
        EXPECT_NE(osgText::Font::getDefaultFont().get(), font);
        ASSERT_NE(nullptr, font->getImplementation());
        const std::string implementation = typeid(*font->getImplementation()).name();
        EXPECT_NE(std::string::npos, implementation.find(c.implementation)) << implementation;

        text->setText(c.shown);
        text->setCharacterSize(2.0f);
        EXPECT_TRUE(drawableOf(*text).computeBoundingBox().valid());
        osg::ref_ptr<osgText::Font> shared = Text::readFont(c.path).value_or(nullptr);
        ASSERT_EQ(font, shared.get()) << "the label's font is not the one kept for the file";
        osgText::Text& drawable = drawableOf(*text);
        const osgText::Glyph* glyph = shared->getGlyph(
            osgText::FontResolution(drawable.getFontWidth(), drawable.getFontHeight()), c.shown[0]);
        ASSERT_NE(nullptr, glyph) << "no glyph for " << c.shown[0];
        ASSERT_NE(nullptr, glyph->getFont());
        EXPECT_GT(glyph->getFont()->referenceCount(), 0) << "the glyph's font has gone";
        EXPECT_NE(nullptr, glyph->getTextureInfo(drawable.getShaderTechnique()))
            << "the glyph was not laid out into a texture";
    }
}

/** The font that osgText itself gives a plain osgText::Text for this name: null for its default. */
std::string osgTextResolves(const std::string& name)
{
    osg::ref_ptr<osgText::Text> plain = new osgText::Text;
    plain->setFont(name);
    return plain->getFont() ? plain->getFont()->getFileName() : std::string();
}

std::string fontNameOf(Text& text)
{
    const osgText::Font* font = drawableOf(text).getFont();
    return font ? font->getFileName() : std::string();
}

/** A file that osgText finds but cannot read as a font; one for each test process, as the tests
 *  run in processes of their own, several at once, and a process that rewrote a shared file while
 *  another's font reader had it mapped would stop that one with a bus error. */
std::string garbageFontFile(const std::string& extension = ".ttf")
{
    const std::string path =
        ::testing::TempDir() + "velk-not-a-font-" + std::to_string(getpid()) + extension;
    std::ofstream(path, std::ios::binary) << "this is no TrueType data, only some plain bytes\n";
    return path;
}

TEST_F(TextFontTest, ANewLabelUsesOsgTextsDefaultFont)
{
    osg::ref_ptr<Text> text = new Text;
    osg::ref_ptr<osgText::Text> plain = new osgText::Text;
    EXPECT_EQ(plain->getFont(), drawableOf(*text).getFont());
}

// osgText (built with fontconfig) does not give up on a name it cannot find as a file: it asks
// fontconfig for the closest installed font. The label hands the name on unchanged, so it ends
// up with exactly what osgText makes of the name, without a crash.
TEST_F(TextFontTest, AnUnknownFontNameGetsWhatOsgTextMakesOfIt)
{
    for (const std::string name :
         {"no-such-font-velk.ttf", "no-such-font-velk", "/nonexistent/velk/dir/x.ttf"}) {
        SCOPED_TRACE(name);
        osg::ref_ptr<Text> text = new Text;
        text->setFont(name);
        EXPECT_TRUE(lockIsFree());
        EXPECT_EQ(osgTextResolves(name), fontNameOf(*text));
        text->setText("still drawn");
        text->setCharacterSize(1.0f);
        EXPECT_TRUE(drawableOf(*text).computeBoundingBox().valid());
    }
}

TEST_F(TextFontTest, AFontOsgTextCannotLoadLeavesTheDefaultFont)
{
    const std::string garbage = garbageFontFile();
    ASSERT_EQ("", osgTextResolves(garbage)) << "osgText unexpectedly loaded " << garbage;

    osg::ref_ptr<Text> text = new Text;
    const osgText::Font* defaultFont = drawableOf(*text).getFont();
    text->setFont(garbage);
    EXPECT_TRUE(lockIsFree());
    EXPECT_EQ(defaultFont, drawableOf(*text).getFont());
    text->setText("still drawn");
    text->setCharacterSize(1.0f);
    EXPECT_EQ(defaultFont, drawableOf(*text).getFont());
    EXPECT_TRUE(drawableOf(*text).computeBoundingBox().valid());
}

// A font that cannot be loaded changes nothing, like any other failed change: the label keeps
// the font it had rather than falling back to the default. Only the empty name asks for that.
TEST_F(TextFontTest, AFontOsgTextCannotLoadLeavesTheFontTheLabelHad)
{
    osg::ref_ptr<Text> fresh = new Text;
    const osgText::Font* defaultFont = drawableOf(*fresh).getFont();

    osg::ref_ptr<Text> text = new Text;
    text->setFont(kDejaVu);
    const osgText::Font* dejaVu = drawableOf(*text).getFont();
    ASSERT_NE(defaultFont, dejaVu);
    for (const char* extension : {".ttf", ".txf"}) {
        text->setFont(garbageFontFile(extension));
        EXPECT_EQ(dejaVu, drawableOf(*text).getFont()) << "a " << extension << " file of no font";
    }

    text->setFont(kDejaVu);
    ASSERT_NE(defaultFont, drawableOf(*text).getFont());
    text->setFont("");
    EXPECT_EQ(defaultFont, drawableOf(*text).getFont()) << "the empty name means the default";
}

// Threads that read one font that nobody has read yet, all at once, get the one font. None of
// them makes a second font that is thrown away: OpenSceneGraph's FreeType plugin drops such a
// font from its list of fonts without a lock, and one thread doing so while another reads a font
// corrupts the list (a crash, or a heap error under the sanitizer, in some runs).
TEST_F(TextFontTest, ThreadsReadingANewFontAtOnceShareOneFont)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 12; ++round) {
        const std::string copy = ::testing::TempDir() + "velk-font-" + std::to_string(getpid()) +
                                 "-" + std::to_string(round) + ".ttf";
        {
            std::ifstream from(kDejaVu, std::ios::binary);
            std::ofstream(copy, std::ios::binary) << from.rdbuf();
        }
        std::promise<void> go;
        std::shared_future<void> start = go.get_future().share();
        std::vector<std::future<osg::ref_ptr<osgText::Font>>> reads;
        for (int t = 0; t < kThreads; ++t)
            reads.push_back(std::async(std::launch::async, [&copy, start] {
                start.wait();
                std::optional<osg::ref_ptr<osgText::Font>> font = Text::readFont(copy);
                return font ? *font : osg::ref_ptr<osgText::Font>();
            }));
        go.set_value();
        osg::ref_ptr<osgText::Font> first = reads[0].get();
        ASSERT_TRUE(first.valid()) << copy;
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(first.get(), reads[t].get().get()) << "thread " << t << " of round " << round;
        EXPECT_EQ(copy, first->getFileName());
        std::remove(copy.c_str());
    }
}

TEST_F(TextFontTest, ALabelKeepsItsFontWhenAnotherLabelInTheSameFontGoes)
{
    osg::ref_ptr<Text> a = new Text, b = new Text;
    a->setFont(kDejaVu);
    b->setFont(kDejaVu);
    ASSERT_NE(nullptr, drawableOf(*a).getFont());
    ASSERT_NE(nullptr, drawableOf(*b).getFont());
    a = nullptr;
    EXPECT_TRUE(lockIsFree());
    EXPECT_NE(std::string::npos, drawableOf(*b).getFont()->getFileName().find("DejaVuSans.ttf"));
}

/** A copy of DejaVu Sans under a name of its own for this test process, so that no cache of
 *  fonts can answer for it and a test running at once in another process never meets it. */
std::string fontCopy(const std::string& tag)
{
    const std::string copy =
        ::testing::TempDir() + "velk-" + tag + "-" + std::to_string(getpid()) + ".ttf";
    std::ifstream in(kDejaVu, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    return copy;
}

/** What a thread beside the font's reader could do while the reader opened the font file. */
struct BesideTheOpen {
    bool watched = false;      // the font file was opened at all
    bool othersWent = false;   // frames, a point's moves and a new label went through meanwhile
    bool blockingOpen = false; // the open was one that waits for a FIFO's writer
};

/** Frames drawn, a point moved and a label made and changed, through the natives, as a host and
 *  other Java threads do; each waits for the frame gate, and the label for the label lock. None
 *  calls the JNIEnv, which is the setFont thread's too. */
void framesAndChanges(JNIEnv* env, jlong point)
{
    for (int i = 0; i < 100; ++i) {
        {
            FrameGate::Frame frame;
        }
        Java_zel_libvelk_features_Point3D_native_1setPosition(env, nullptr, point, i, 0.0f, 0.0f);
    }
    const jlong label = Java_zel_libvelk_features_Text_native_1createText(env, nullptr);
    Java_zel_libvelk_features_Text_native_1setCharacterSize(env, nullptr, label, 2.0f);
    Java_zel_libvelk_features_Feature_native_1dispose(env, nullptr, label);
}

/** Calls the setFont native with path; at the open of path, runs swap first, then checks that
 *  other threads' frames and changes go through while the open is in progress. A hang guard
 *  bounds every wait; an open that would wait for a FIFO's writer is given one, so that the test
 *  ends and reports instead of hanging. */
BesideTheOpen setFontWatchingTheOpen(JNIEnv* env, jlong label, const std::string& path,
                                     const std::function<void()>& swap)
{
    using namespace std::chrono_literals;
    constexpr auto kHangGuard = 30s;
    velktest::FakeString name;
    name.utf = path.c_str();
    const jlong point = Java_zel_libvelk_features_Point3D_native_1createPoint3D(env, nullptr);

    BesideTheOpen seen;
    std::future<void> others;
    std::thread writer;
    velktest::openWatch().watch(path, [&](int flags) {
        seen.watched = true;
        swap();
        others = std::async(std::launch::async, [&] { framesAndChanges(env, point); });
        seen.othersWent = others.wait_for(kHangGuard) == std::future_status::ready;
        seen.blockingOpen = !(flags & O_NONBLOCK);
        if (seen.blockingOpen)
            writer = std::thread([path] {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            });
    });
    std::future<void> set = std::async(std::launch::async, [&] {
        Java_zel_libvelk_features_Text_native_1setFont(env, nullptr, label,
                                                       velktest::toJString(&name));
    });
    EXPECT_EQ(std::future_status::ready, set.wait_for(2 * kHangGuard)) << "setFont hangs";
    set.wait();
    velktest::openWatch().clear();
    if (writer.joinable()) writer.join();
    if (others.valid()) others.wait();
    Java_zel_libvelk_features_Feature_native_1dispose(env, nullptr, point);
    return seen;
}

// Reading a font file may take long (a slow disk, a network file system), and the file may be
// swapped for a FIFO after every check, which would make an open wait for ever for a writer.
// While the file is opened, no lock that other calls need is held: frames are drawn, points move
// and labels are made and changed on other threads. A FIFO opened so is then refused: the label
// keeps its font.
TEST_F(TextFontTest, WhileAFontFileIsOpenedFramesAndOtherChangesGoOn)
{
    struct Case {
        const char* name;
        bool swapForAFifo;
    };
    for (const Case c :
         {Case{"a font file", false}, Case{"a font file swapped for a FIFO", true}}) {
        SCOPED_TRACE(c.name);
        const std::string copy = fontCopy(c.swapForAFifo ? "swapped" : "read-unlocked");
        const std::string fifo = copy + ".fifo";
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << fifo;
        auto swap = [&] {
            if (c.swapForAFifo) {
                ASSERT_EQ(0, std::rename(fifo.c_str(), copy.c_str()));
            }
        };

        velktest::FakeJniEnv fake;
        const jlong handle = Java_zel_libvelk_features_Text_native_1createText(fake.env(), nullptr);
        Text* text = zel::libvelkfeatures::fromHandle<Text>(handle);
        text->setFont(kDejaVu);
        const osgText::Font* before = drawableOf(*text).getFont();

        const BesideTheOpen seen = setFontWatchingTheOpen(fake.env(), handle, copy, swap);
        EXPECT_TRUE(seen.watched) << "setFont never opened " << copy;
        EXPECT_TRUE(seen.othersWent)
            << "while setFont opened its font file, frames and other features' changes waited";
        EXPECT_TRUE(lockIsFree());
        if (c.swapForAFifo) {
            EXPECT_FALSE(seen.blockingOpen) << "the FIFO was opened to wait for a writer";
            EXPECT_EQ(before, drawableOf(*text).getFont()) << "a FIFO gave the label a font";
        } else {
            ASSERT_NE(nullptr, drawableOf(*text).getFont());
            EXPECT_EQ(copy, drawableOf(*text).getFont()->getFileName());
        }
        Java_zel_libvelk_features_Feature_native_1dispose(fake.env(), nullptr, handle);
        std::remove(copy.c_str());
        std::remove(fifo.c_str());
    }
}

/** Keeps what osg warns while it lives, printing it as osg's own handler does. */
class CaughtWarnings {
public:
    CaughtWarnings() : _level(osg::getNotifyLevel())
    {
        osg::setNotifyLevel(std::max(_level, osg::WARN));
        osg::setNotifyHandler(new Handler(*this));
    }
    ~CaughtWarnings()
    {
        osg::setNotifyHandler(new osg::StandardNotifyHandler);
        osg::setNotifyLevel(_level);
    }

    /** The warnings since the last take, forgotten. */
    std::string take()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::exchange(_text, std::string());
    }

private:
    class Handler : public osg::NotifyHandler {
    public:
        explicit Handler(CaughtWarnings& to) : _to(to) {}
        void notify(osg::NotifySeverity severity, const char* message) override
        {
            std::fputs(message, stderr);
            if (severity > osg::WARN) return;
            std::lock_guard<std::mutex> lock(_to._mutex);
            _to._text += message;
        }

    private:
        CaughtWarnings& _to;
    };

    osg::NotifySeverity _level;
    std::mutex _mutex;
    std::string _text;
};

/** setFont(path) on text, on a thread of its own; false when it has not returned within a
 *  bound far above any font read, so that a reader that waits for ever fails the test. */
bool setFontReturns(Text& text, const std::string& path)
{
    std::future<void> set = std::async(std::launch::async, [&] { text.setFont(path); });
    if (set.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return true;
    ADD_FAILURE() << "setFont(" << path << ") has not returned within 60 s";
    set.wait();
    return false;
}

// osgText's texture font reader trusts every count and size in the file: it waits for ever at
// the end of a file cut short or of a glyph table that the count puts past the file, and reads
// and writes outside its arrays for texture sides and glyph positions that do not fit. Such a
// file is refused with a warning before any reader sees it, and the label keeps its font; files
// that fit, in either byte order and of either texture format, are still taken.
TEST_F(TextFontTest, ADamagedTextureFontIsRefusedWithAWarning)
{
    const auto with = [](auto change) {
        TextureFont font;
        change(font);
        return font;
    };
    const std::size_t whole = TextureFont().bytes().size();
    struct Case {
        const char* name;
        TextureFont font;
    };
    const Case damaged[] = {
        {"cut to its magic", with([](TextureFont& f) { f.length = 4; })},
        {"cut inside the byte order word", with([](TextureFont& f) { f.length = 7; })},
        {"cut after the byte order word", with([](TextureFont& f) { f.length = 8; })},
        {"cut inside the header", with([](TextureFont& f) { f.length = 31; })},
        {"cut inside the glyph table", with([](TextureFont& f) { f.length = 40; })},
        {"cut inside the texture", with([&](TextureFont& f) { f.length = whole - 1; })},
        {"two glyphs in the table of one", with([](TextureFont& f) { f.glyphs = 2; })},
        {"a million glyphs", with([](TextureFont& f) { f.glyphs = 1000000; })},
        {"0xffffffff glyphs", with([](TextureFont& f) { f.glyphs = 0xffffffffu; })},
        {"no glyphs", with([](TextureFont& f) { f.glyphs = 0; })},
        {"no magic", with([](TextureFont& f) { f.magic = std::string("\0txf", 4); })},
        {"no byte order word", with([](TextureFont& f) { f.order = 0x11223344; })},
        {"a format of neither kind", with([](TextureFont& f) { f.format = 2; })},
        {"a texture 0 wide", with([](TextureFont& f) { f.width = 0; })},
        {"a texture 0 high", with([](TextureFont& f) { f.height = 0; })},
        {"a texture -8 wide", with([](TextureFont& f) { f.width = -8; })},
        {"a texture -1 high", with([](TextureFont& f) { f.height = -1; })},
        {"a texture 0x7fffffff wide", with([](TextureFont& f) {
             f.width = 0x7fffffff;
             f.textureBytes = 64;
         })},
        {"a texture 65536 square", with([](TextureFont& f) {
             f.width = f.height = 65536;
             f.textureBytes = 64;
         })},
        {"a texture too wide for the bound, its bytes all there",
         with([](TextureFont& f) { f.width = 8192; })},
        {"a texture larger than its bytes",
         with([](TextureFont& f) { f.textureBytes = 8 * 8 - 1; })},
        {"a negative ascent", with([](TextureFont& f) { f.ascent = -6; })},
        {"no ascent and no descent", with([](TextureFont& f) { f.ascent = f.descent = 0; })},
        {"a huge descent", with([](TextureFont& f) { f.descent = 0x7fffffff; })},
        {"a glyph left of the texture", with([](TextureFont& f) { f.x = -1; })},
        {"a glyph below the texture", with([](TextureFont& f) { f.y = -32768; })},
        {"a glyph past the right edge", with([](TextureFont& f) { f.x = 5; })},
        {"a glyph past the top edge", with([](TextureFont& f) { f.y = 3; })},
        {"a glyph far outside", with([](TextureFont& f) { f.x = f.y = 32767; })},
        {"a glyph wider than the texture", with([](TextureFont& f) { f.glyphWidth = 255; })},
        {"a bitmap glyph past the right edge", with([](TextureFont& f) {
             f.format = 1;
             f.x = 6;
         })},
        {"a bitmap texture cut short", with([](TextureFont& f) {
             f.format = 1;
             f.textureBytes = 7;
         })},
        {"swapped, cut inside the glyph table", with([](TextureFont& f) {
             f.swapped = true;
             f.length = 40;
         })},
        {"swapped, 0xffffffff glyphs", with([](TextureFont& f) {
             f.swapped = true;
             f.glyphs = 0xffffffffu;
         })},
        {"swapped, a negative width", with([](TextureFont& f) {
             f.swapped = true;
             f.width = -8;
         })},
    };
    CaughtWarnings warnings;
    osg::ref_ptr<Text> text = new Text;
    text->setFont(kDejaVu);
    const osgText::Font* before = drawableOf(*text).getFont();
    ASSERT_NE(nullptr, before);
    int n = 0;
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        const std::string path = c.font.file("damaged-" + std::to_string(n++));
        warnings.take();
        if (!setFontReturns(*text, path)) continue;
        EXPECT_TRUE(lockIsFree());
        EXPECT_EQ(before, drawableOf(*text).getFont()) << "the label took " << path;
        const std::string said = warnings.take();
        EXPECT_NE(std::string::npos, said.find(path + " is no texture font: "))
            << "the warnings were: " << said;
        std::remove(path.c_str());
    }

    const Case valid[] = {
        {"a byte a texel", TextureFont()},
        {"in the other byte order", with([](TextureFont& f) { f.swapped = true; })},
        {"a bitmap", with([](TextureFont& f) { f.format = 1; })},
        {"a glyph at the texture's far corner", with([](TextureFont& f) {
             f.x = 4;
             f.y = 2;
         })},
        {"the largest texture", with([](TextureFont& f) { f.width = f.height = 4096; })},
    };
    for (const Case& c : valid) {
        SCOPED_TRACE(c.name);
        const std::string path = c.font.file("valid-" + std::to_string(n++));
        warnings.take();
        if (!setFontReturns(*text, path)) continue;
        const osgText::Font* font = drawableOf(*text).getFont();
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(path, font->getFileName());
        EXPECT_EQ(std::string::npos, warnings.take().find("is no texture font"));
        text->setText("A");
        EXPECT_TRUE(drawableOf(*text).computeBoundingBox().valid());
        text->setFont(kDejaVu);
    }
}

// A texture font file is checked in the bytes that the library read, and osgText reads it again
// by its path: a file put in its place after the check, whatever it holds, is not taken.
TEST_F(TextFontTest, ATextureFontReplacedAfterItsCheckIsNotTaken)
{
    CaughtWarnings warnings;
    const std::string path = TextureFont().file("replaced");
    TextureFont other;
    other.swapped = true;
    const std::string replacement = other.file("replacement");
    osg::ref_ptr<Text> text = new Text;
    text->setFont(kDejaVu);
    const osgText::Font* before = drawableOf(*text).getFont();
    bool reread = false;
    // The library's own open of the file comes first; osgText's open of it again is the next.
    velktest::openWatch().watch(path, [&](int) {
        velktest::openWatch().watch(path, [&](int) {
            reread = true;
            ASSERT_EQ(0, std::rename(replacement.c_str(), path.c_str()));
        });
    });
    warnings.take();
    ASSERT_TRUE(setFontReturns(*text, path));
    velktest::openWatch().clear();
    ASSERT_TRUE(reread) << "osgText did not open " << path << " again";
    EXPECT_EQ(before, drawableOf(*text).getFont()) << "the label took the replaced file";
    const std::string said = warnings.take();
    EXPECT_NE(std::string::npos, said.find(path + " changed while it was read as a texture font"))
        << "the warnings were: " << said;
    std::remove(path.c_str());
}

} // namespace
