// Labels saved in .osgt, .osgx and .osgb files keep their text: read back in this process, and by
// the stock osgconv, which has no correction of its own, in a child process.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <osg/Group>
#include <osgDB/ObjectWrapper>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgDB/WriteFile>
#include <osgText/String>

#include "features/text.h"
#include "scene_files.h"
#include "serializers/serializers.h"

using namespace scenefiles;

namespace {

struct Label {
    const char* name;
    Codes codes;
};

const Label kLabels[] = {
    {"Ascii", {'a', 's', 'c', 'i', 'i', ' ', 'l', 'a', 'b', 'e', 'l'}},
    {"Latin1", {'Z', 0xFC, 'r', 'i', 'c', 'h', ' ', 0xA9, 0xFF}},
    {"U0100", {'A', 0x100, 'B'}},
    {"Greek", {0x3A9, 0x3BC, 0x3AD, 0x3B3, 0x3B1}},
    {"Cjk", {0x6771, 0x4EAC}},
    {"U1F600", {'a', 0x1F600, 'b'}},
    {"EmbeddedU0000", {'a', 0, 'b'}},
};

void PrintTo(const Label& label, std::ostream* out)
{
    *out << label.name;
}

const std::string kFormats[] = {"osgt", "osgx", "osgb"};

std::string filePath(const std::string& name)
{
    return std::string(VELK_SCENEFILE_DIR) + "/" + name;
}

/** Whether the stock writers keep a text: they write one byte per character whenever no
 *  character is U+0000 or above U+0100, so a U+0100 among such characters becomes a zero byte
 *  and the text ends there, in .osgt, .osgx, .osgb, .osg and .ive files alike. */
bool stockWriterKeeps(const Codes& codes)
{
    bool bytes = true, u0100 = false;
    for (unsigned int c : codes) {
        bytes = bytes && c != 0 && c <= 0x100;
        u0100 = u0100 || c == 0x100;
    }
    return !(bytes && u0100);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

/** One text in one format: written with the library's serializers, then read back. */
class LabelRoundTrip : public ::testing::TestWithParam<std::tuple<std::string, Label>> {
protected:
    void SetUp() override
    {
        format = std::get<0>(GetParam());
        label = std::get<1>(GetParam());
        // Each test its own file: ctest runs them side by side.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        file = filePath(test.substr(0, test.find('/')) + "-" + label.name + "." + format);
        ASSERT_TRUE(writeLabels({label.codes}, file)) << file;
        ASSERT_EQ(takeWarnings(), std::vector<std::string>()) << "writing " << file;
    }

    std::string format;
    Label label;
    std::string file;
};

TEST_P(LabelRoundTrip, ReadInProcess)
{
    osg::ref_ptr<osg::Node> scene = readScene(file);
    ASSERT_TRUE(scene.valid()) << file << " did not load";
    EXPECT_EQ(takeWarnings(), std::vector<std::string>()) << "reading " << file;
    const std::vector<Codes> labels = labelsIn(scene.get());
    ASSERT_EQ(labels.size(), 1u) << file;
    EXPECT_EQ(labels[0], label.codes)
        << file << ": " << describe(labels[0]) << ", wrote " << describe(label.codes);
}

// osgconv reads the file with no warning; what it read is checked in what it writes: a .osgt
// file, which this process reads back in the stock writer's form, and a .osg file, whose writer
// keeps several labels apart (see SeveralLabels). No stock writer can hold a text with U+0100
// among one-byte characters (see stockWriterKeeps): for such a text, osgconv's read is checked
// for warnings and for the label alone.
TEST_P(LabelRoundTrip, ReadByStockOsgconv)
{
    const bool compare = stockWriterKeeps(label.codes);
    for (const char* extension : {"osgt", "osg"}) {
        const std::string converted = file + ".osgconv." + extension;
        const ChildRun run = osgconv(file, converted);
        ASSERT_EQ(run.status, 0) << "osgconv " << file << " " << converted << ":\n" << run.output;
        EXPECT_EQ(warningsIn(run.output), std::vector<std::string>())
            << "osgconv " << file << " " << converted;
        osg::ref_ptr<osg::Node> scene = readScene(converted);
        ASSERT_TRUE(scene.valid()) << converted << " did not load";
        EXPECT_EQ(takeWarnings(), std::vector<std::string>()) << "reading " << converted;
        const std::vector<Codes> labels = labelsIn(scene.get());
        ASSERT_EQ(labels.size(), 1u) << converted;
        if (compare) {
            EXPECT_EQ(labels[0], label.codes)
                << converted << ": " << describe(labels[0]) << ", wrote " << describe(label.codes);
        }
    }
}

std::string roundTripName(const ::testing::TestParamInfo<LabelRoundTrip::ParamType>& info)
{
    return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndTexts, LabelRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kLabels)),
                         roundTripName);

/** Several labels in one file, two of them written as arrays: each keeps its own text. */
class SeveralLabels : public ::testing::TestWithParam<std::string> {};

TEST_P(SeveralLabels, EachKeepsItsOwnText)
{
    const std::vector<Codes> written = {kLabels[3].codes, kLabels[4].codes, kLabels[1].codes,
                                        kLabels[5].codes, kLabels[0].codes};
    const std::string file = filePath("several." + GetParam());
    ASSERT_TRUE(writeLabels(written, file)) << file;

    osg::ref_ptr<osg::Node> scene = readScene(file);
    ASSERT_TRUE(scene.valid()) << file << " did not load";
    EXPECT_EQ(labelsIn(scene.get()), written) << file;

    const std::string converted = file + ".osgconv.osg";
    const ChildRun run = osgconv(file, converted);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(warningsIn(run.output), std::vector<std::string>()) << "osgconv " << file;
    scene = readScene(converted);
    ASSERT_TRUE(scene.valid()) << converted << " did not load";
    EXPECT_EQ(labelsIn(scene.get()), written) << converted;
    EXPECT_EQ(takeWarnings(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Formats, SeveralLabels, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

/** A label written, its text changed, and written again: the second file holds the new text, in
 *  each format, both in the array form ("Ωmega" to "Δelta") and from or to the one-byte form. */
class ChangedLabel : public ::testing::TestWithParam<std::string> {};

TEST_P(ChangedLabel, IsWrittenWithItsNewText)
{
    const std::string format = GetParam();
    const Codes omega = {0x3A9, 'm', 'e', 'g', 'a'};
    const Codes delta = {0x394, 'e', 'l', 't', 'a'};
    const Codes ascii = {'a', 's', 'c', 'i', 'i'};
    const std::vector<Codes> texts = {omega, delta, ascii, omega};
    osg::ref_ptr<osg::Group> scene = new osg::Group;
    osg::ref_ptr<zel::libvelkfeatures::Text> label = new zel::libvelkfeatures::Text;
    scene->addChild(label.get());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(describe(texts[i]));
        osgText::String text;
        text.assign(texts[i].begin(), texts[i].end());
        label->setText(text);
        const std::string file = filePath("changed-" + std::to_string(i) + "." + format);
        std::remove(file.c_str());
        ASSERT_TRUE(osgDB::writeNodeFile(*scene, file)) << file;
        osg::ref_ptr<osg::Node> read = readScene(file);
        ASSERT_TRUE(read.valid()) << file << " did not load";
        EXPECT_EQ(labelsIn(read.get()), std::vector<Codes>{texts[i]}) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ChangedLabel, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

/** A file's bytes with the first match of from replaced by to; "" when from is not there. */
std::string replaced(const std::string& bytes, const std::string& from, const std::string& to)
{
    const std::size_t at = bytes.find(from);
    if (at == std::string::npos) return std::string();
    return bytes.substr(0, at) + to + bytes.substr(at + from.size());
}

/** The four bytes of a 32-bit count as the binary format writes it (little-endian). */
std::string countBytes(std::uint32_t n)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out;
}

// A label whose character count is larger than the file holds, or negative, hand-made from a file
// the library wrote: the reader refuses it, naming the count, before it allocates anything for
// it; nothing is thrown and nothing aborts, and no label comes back with a text.
TEST(HandMadeLabel, ACountLargerThanTheFileHoldsIsRefused)
{
    const Codes greek = kLabels[3].codes; // the array form, five code points
    const Codes ascii = kLabels[0].codes; // the one-byte form, eleven characters
    struct Case {
        const char* name;
        std::string format;
        Codes codes;
        std::string from, to;
    };
    const std::string five = countBytes(2) + countBytes(5) + countBytes(5); // ID, type, count
    const std::string eleven = std::string(1, '\1') + countBytes(11);       // TRUE, count
    const std::vector<Case> cases = {
        {"osgt array, huge", "osgt", greek, "UIntArray 5 {", "UIntArray 2147483647 {"},
        {"osgt array, negative", "osgt", greek, "UIntArray 5 {", "UIntArray -1 {"},
        {"osgt array, most negative", "osgt", greek, "UIntArray 5 {", "UIntArray -2147483648 {"},
        {"osgx array, huge", "osgx", greek, "2 UIntArray 5", "2 UIntArray 2147483647"},
        {"osgx array, negative", "osgx", greek, "2 UIntArray 5", "2 UIntArray -1"},
        {"osgb array, huge", "osgb", greek, five,
         countBytes(2) + countBytes(5) + countBytes(0x7FFFFFFF)},
        {"osgb array, negative", "osgb", greek, five,
         countBytes(2) + countBytes(5) + countBytes(0xFFFFFFFF)},
        {"osgb bytes, huge", "osgb", ascii, eleven, std::string(1, '\1') + countBytes(0x7FFFFFFF)},
        {"osgb bytes, negative", "osgb", ascii, eleven,
         std::string(1, '\1') + countBytes(0xFFFFFFFF)},
    };
    // The object form that the stock writer leaves in .osgt and .osgx files.
    const std::vector<Case> stockCases = {
        {"osgt object, huge", "osgt", greek, "vector 5 {", "vector 4294967295 {"},
        {"osgt object, negative", "osgt", greek, "vector 5 {", "vector -1 {"},
        {"osgx object, huge", "osgx", greek, "<vector attribute=\"5\"",
         "<vector attribute=\"4294967295\""},
    };
    for (const Case& c : stockCases) {
        SCOPED_TRACE(c.name);
        const std::string source = filePath(std::string("hand-made-stock.osgb"));
        ASSERT_TRUE(writeLabels({c.codes}, source));
        const std::string stock = source + ".osgconv." + c.format;
        const ChildRun run = osgconv(source, stock);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string bytes = replaced(fileText(stock), c.from, c.to);
        ASSERT_FALSE(bytes.empty()) << stock << " does not hold the count where it is expected";
        const std::string file = filePath(std::string("hand-made-object.") + c.format);
        std::ofstream(file, std::ios::binary) << bytes;
        takeWarnings();
        osg::ref_ptr<osg::Node> scene;
        EXPECT_NO_THROW(scene = readScene(file)) << file;
        const std::string warnings = joined(takeWarnings());
        EXPECT_NE(warnings.find("velkfeatures: a label's character count"), std::string::npos)
            << warnings;
        for (const Codes& text : labelsIn(scene.get()))
            EXPECT_EQ(Codes(), text) << file;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = filePath(std::string("hand-made-source.") + c.format);
        ASSERT_TRUE(writeLabels({c.codes}, written));
        const std::string bytes = replaced(fileText(written), c.from, c.to);
        ASSERT_FALSE(bytes.empty()) << written << " does not hold the count where it is expected";
        std::string name = c.name;
        for (char& ch : name)
            if (ch == ' ' || ch == ',') ch = '-';
        const std::string file = filePath("hand-made-" + name + "." + c.format);
        std::ofstream(file, std::ios::binary) << bytes;

        takeWarnings();
        osg::ref_ptr<osg::Node> scene;
        EXPECT_NO_THROW(scene = readScene(file)) << file;
        const std::string warnings = joined(takeWarnings());
        EXPECT_NE(warnings.find("velkfeatures: a label's character count"), std::string::npos)
            << warnings;
        for (const Codes& text : labelsIn(scene.get()))
            EXPECT_EQ(Codes(), text) << file;
    }
}

/** Files that the stock writer (osgconv's) wrote in .osgt and .osgx, holding its object form of
 *  the array, are read with the text in them. */
class StockTextForm : public ::testing::TestWithParam<std::tuple<std::string, Label>> {};

TEST_P(StockTextForm, IsRecovered)
{
    const std::string format = std::get<0>(GetParam());
    const Label label = std::get<1>(GetParam());
    const std::string source = filePath("stock-" + format + "-" + label.name + ".osgb");
    ASSERT_TRUE(writeLabels({label.codes}, source));
    const std::string stock = source + ".osgconv." + format;
    const ChildRun run = osgconv(source, stock);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(fileText(stock).find("osg::UIntArray"), std::string::npos)
        << stock << " does not hold the stock writer's object form";

    osg::ref_ptr<osg::Node> scene = readScene(stock);
    ASSERT_TRUE(scene.valid()) << stock << " did not load";
    EXPECT_EQ(takeWarnings(), std::vector<std::string>()) << "reading " << stock;
    EXPECT_EQ(labelsIn(scene.get()), std::vector<Codes>{label.codes}) << stock;
}

std::string stockFormName(const ::testing::TestParamInfo<StockTextForm::ParamType>& info)
{
    return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(TextFormats, StockTextForm,
                         ::testing::Combine(::testing::Values(std::string("osgt"),
                                                              std::string("osgx")),
                                            ::testing::Values(kLabels[3], kLabels[5], kLabels[6])),
                         stockFormName);

// The stock writer gives the second of two labels written as arrays a reference to the first
// one's array (the two temporary arrays shared an address), so that label's text is not in the
// file. It comes back empty, with a warning, not with the other label's text.
TEST(StockTextForm, TextLostByTheStockWriterReadsEmptyWithAWarning)
{
    const std::vector<Codes> written = {kLabels[3].codes, kLabels[4].codes};
    const std::string source = filePath("stock-two.osgb");
    ASSERT_TRUE(writeLabels(written, source));
    const std::string stock = source + ".osgconv.osgt";
    const ChildRun run = osgconv(source, stock);
    ASSERT_EQ(run.status, 0) << run.output;

    osg::ref_ptr<osg::Node> scene = readScene(stock);
    ASSERT_TRUE(scene.valid()) << stock << " did not load";
    const std::string warnings = joined(takeWarnings());
    EXPECT_NE(warnings.find("was not saved in this file"), std::string::npos) << warnings;
    EXPECT_EQ(labelsIn(scene.get()), (std::vector<Codes>{written[0], Codes()})) << stock;
}

/** The fields of osgText::TextBase's wrapper, by name, and the one named "Text". */
struct Fields {
    std::vector<std::string> names;
    const osgDB::BaseSerializer* text = nullptr;
};

Fields textBaseFields()
{
    Fields fields;
    osgDB::ObjectWrapper* wrapper =
        osgDB::Registry::instance()->getObjectWrapperManager()->findWrapper("osgText::TextBase");
    if (!wrapper) return fields;
    for (const auto& serializer : wrapper->getSerializerList()) {
        fields.names.push_back(serializer->getName());
        if (serializer->getName() == "Text") fields.text = serializer.get();
    }
    return fields;
}

Fields stockFields;            // as main() found them before installing
bool stockSerializers = false; // main() left them in place

TEST(InstallSerializers, TakesTheStockFieldsPlaceAndOnlyOnce)
{
    if (stockSerializers) GTEST_SKIP() << "run with the stock serializers";
    ASSERT_NE(stockFields.text, nullptr) << "no stock field Text in osgText::TextBase";
    const Fields installed = textBaseFields();
    EXPECT_EQ(installed.names, stockFields.names);
    EXPECT_NE(installed.text, stockFields.text);

    EXPECT_TRUE(zel::libvelkfeatures::installSerializers());
    const Fields again = textBaseFields();
    EXPECT_EQ(again.names, stockFields.names);
    EXPECT_EQ(again.text, installed.text);
}

} // namespace

// --stock-serializers leaves OpenSceneGraph's own serializers in place, to show what they do.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        stockSerializers = stockSerializers || std::strcmp(argv[i], "--stock-serializers") == 0;
    catchWarnings();
    stockFields = textBaseFields();
    if (!stockSerializers && !zel::libvelkfeatures::installSerializers()) {
        std::fprintf(stderr, "installSerializers() failed\n");
        return 1;
    }
    takeWarnings();
    return RUN_ALL_TESTS();
}
