// setFont hands the name to osgText, which resolves a font path, reads it with the plugin of its
// kind (freetype, or txf for a texture font) and falls back to its default font for a name it
// cannot resolve.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

/** A texture font file of one glyph, 'A', 4 by 6 texels at 1,1 of an 8 by 8 texture of a byte a
 *  texel; one for each test process. The endianness word is written in this machine's order, as
 *  the format allows. */
std::string textureFontFile()
{
    std::string bytes = "\xfftxf";
    put<std::int32_t>(bytes, 0x12345678);
    put<std::int32_t>(bytes, 0); // a byte a texel, not a bitmap
    put<std::int32_t>(bytes, 8); // texture width
    put<std::int32_t>(bytes, 8); // texture height
    put<std::int32_t>(bytes, 6); // largest ascent
    put<std::int32_t>(bytes, 2); // largest descent
    put<std::int32_t>(bytes, 1); // glyphs
    put<std::uint16_t>(bytes, 'A');
    put<std::uint8_t>(bytes, 4); // width
    put<std::uint8_t>(bytes, 6); // height
    put<std::int8_t>(bytes, 0);  // x offset
    put<std::int8_t>(bytes, 0);  // y offset
    put<std::int8_t>(bytes, 5);  // advance
    put<std::int8_t>(bytes, 0);  // padding
    put<std::int16_t>(bytes, 1); // x in the texture
    put<std::int16_t>(bytes, 1); // y in the texture
    bytes.append(8 * 8, '\x80');
    const std::string path =
        ::testing::TempDir() + "velk-texture-font-" + std::to_string(getpid()) + ".txf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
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

} // namespace
