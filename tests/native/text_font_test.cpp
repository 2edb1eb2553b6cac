// setFont hands the name to osgText, which resolves a TrueType path through its
// freetype plugin and falls back to its default font for a name it cannot resolve.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include <osg/ref_ptr>
#include <osgDB/Registry>
#include <osgText/Font>
#include <osgText/Text>

#include "features/text.h"
#include "text_lock.h"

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

TEST_F(TextFontTest, ATrueTypePathResolvesThroughTheFreetypePlugin)
{
    osg::ref_ptr<Text> text = new Text;
    text->setFont(kDejaVu);
    EXPECT_TRUE(lockIsFree());
    const osgText::Font* font = drawableOf(*text).getFont();
    ASSERT_NE(nullptr, font) << "osgText could not load " << kDejaVu;
    EXPECT_NE(std::string::npos, font->getFileName().find("DejaVuSans.ttf")) << font->getFileName();
    EXPECT_NE(osgText::Font::getDefaultFont().get(), font);

    // A label drawn in it lays out glyphs.
    text->setText("Velk");
    text->setCharacterSize(2.0f);
    EXPECT_TRUE(drawableOf(*text).computeBoundingBox().valid());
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
std::string garbageFontFile()
{
    const std::string path =
        ::testing::TempDir() + "velk-not-a-font-" + std::to_string(getpid()) + ".ttf";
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
    text->setFont(garbageFontFile());
    EXPECT_EQ(dejaVu, drawableOf(*text).getFont());

    text->setFont(kDejaVu);
    ASSERT_NE(defaultFont, drawableOf(*text).getFont());
    text->setFont("");
    EXPECT_EQ(defaultFont, drawableOf(*text).getFont()) << "the empty name means the default";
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

/** Reads as osgDB does, noting for every read whether the label lock was free meanwhile. */
class LockWatch : public osgDB::ReadFileCallback {
public:
    osgDB::ReaderWriter::ReadResult readObject(const std::string& file,
                                               const osgDB::Options* options) override
    {
        ++reads;
        if (!velktest::osgTextLockIsFree()) ++readsUnderTheLock;
        return osgDB::ReadFileCallback::readObject(file, options);
    }

    std::atomic<int> reads{0};
    std::atomic<int> readsUnderTheLock{0};
};

// Reading a font file may take long (a slow disk, a network file system), and other labels must
// go on meanwhile: the label lock is free while osgDB reads the font, and taken only to give the
// label its font.
TEST_F(TextFontTest, AFontIsReadWithoutTheLabelLock)
{
    // A copy under a name of its own, so that osgDB's cache of fonts cannot answer for it.
    const std::string copy = ::testing::TempDir() + "velk-read-unlocked.ttf";
    {
        std::ifstream in(kDejaVu, std::ios::binary);
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
    }
    osg::ref_ptr<LockWatch> watch = new LockWatch;
    osgDB::Registry::instance()->setReadFileCallback(watch.get());
    osg::ref_ptr<Text> text = new Text;
    text->setFont(copy);
    osgDB::Registry::instance()->setReadFileCallback(nullptr);
    std::remove(copy.c_str());

    ASSERT_NE(nullptr, drawableOf(*text).getFont());
    EXPECT_EQ(copy, drawableOf(*text).getFont()->getFileName());
    EXPECT_GE(watch->reads.load(), 1) << "osgDB read no file for the font";
    EXPECT_EQ(0, watch->readsUnderTheLock.load())
        << "reads of the font's file under the label lock";
}

} // namespace
