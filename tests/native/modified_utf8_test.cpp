// Decoding the modified UTF-8 bytes that JNI hands out: into the code points a label shows, and
// into the standard UTF-8 that a font's file name is looked up by.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <osgText/String>

#include "jni/modified_utf8.h"

using zel::libvelkfeatures::jni::codePointsOfModifiedUtf8;
using zel::libvelkfeatures::jni::utf8OfModifiedUtf8;

namespace {

constexpr unsigned int R = 0xFFFD;

struct DecodeCase {
    const char* name;
    std::string bytes;                    // modified UTF-8, as the JVM would hand it out
    std::vector<unsigned int> codePoints; // what the label holds
    std::string utf8;                     // what font loading is given
};
void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

/** Bytes as "C3 A9", code points as "U+00E9". */
template <class Values> std::string hex(const Values& values, const char* format)
{
    std::string out;
    char b[12];
    for (auto v : values) {
        std::snprintf(b, sizeof b, format, static_cast<unsigned int>(v));
        out += b;
    }
    return out.empty() ? "(none)" : out;
}
std::string hex(std::string_view bytes)
{
    return hex(std::vector<unsigned char>(bytes.begin(), bytes.end()), "%02X ");
}
std::string hex(const std::vector<unsigned int>& points)
{
    return hex(points, "U+%04X ");
}

/** The bytes in a heap block of exactly their size, so that a read past the end is a heap
 *  overflow under AddressSanitizer. */
struct ExactBuffer {
    explicit ExactBuffer(const std::string& bytes) : data(bytes.begin(), bytes.end()) {}
    std::string_view view() const { return std::string_view(data.data(), data.size()); }
    std::vector<char> data;
};

class ModifiedUtf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ModifiedUtf8Decode, GivesTheCodePointsAndTheStandardUtf8)
{
    const DecodeCase& c = GetParam();
    const ExactBuffer in(c.bytes);

    const osgText::String points = codePointsOfModifiedUtf8(in.view());
    const std::vector<unsigned int> got(points.begin(), points.end());
    EXPECT_EQ(c.codePoints, got) << "bytes " << hex(c.bytes) << "\n  expected " << hex(c.codePoints)
                                 << "\n  got      " << hex(got);

    const std::string utf8 = utf8OfModifiedUtf8(in.view());
    EXPECT_EQ(c.utf8, utf8) << "bytes " << hex(c.bytes) << "\n  expected " << hex(c.utf8)
                            << "\n  got      " << hex(utf8);
}

// The standard UTF-8 that the font-name road makes is what osgText's own UTF-8 decoding reads
// back as the same characters, U+0000 having become U+FFFD: a second decoder, not this library's,
// agrees with the code points that labels get.
TEST_P(ModifiedUtf8Decode, StandardUtf8ReadsBackAsTheSameCharacters)
{
    const DecodeCase& c = GetParam();
    std::vector<unsigned int> expected = c.codePoints;
    for (unsigned int& p : expected)
        if (p == 0) p = R;
    const ExactBuffer in(c.bytes);
    const std::string utf8 = utf8OfModifiedUtf8(in.view());
    const osgText::String back(utf8, osgText::String::ENCODING_UTF8);
    EXPECT_EQ(expected, std::vector<unsigned int>(back.begin(), back.end()))
        << "bytes " << hex(c.bytes) << " gave UTF-8 " << hex(utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModifiedUtf8Decode,
    ::testing::Values(
        DecodeCase{"Empty", "", {}, ""},
        DecodeCase{"Ascii", "Hi 1~", {'H', 'i', ' ', '1', '~'}, "Hi 1~"},
        DecodeCase{"TwoByteSmallest", "\xC2\x80", {0x80}, "\xC2\x80"},
        DecodeCase{"TwoByteEAcute", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
        DecodeCase{"TwoByteLargest", "\xDF\xBF", {0x7FF}, "\xDF\xBF"},
        DecodeCase{"ThreeByteSmallest", "\xE0\xA0\x80", {0x800}, "\xE0\xA0\x80"},
        DecodeCase{"ThreeByteEuro", "\xE2\x82\xAC", {0x20AC}, "\xE2\x82\xAC"},
        DecodeCase{"ThreeByteCjk", "\xE4\xB8\xAD", {0x4E2D}, "\xE4\xB8\xAD"},
        DecodeCase{"ThreeByteLargest", "\xEF\xBF\xBF", {0xFFFF}, "\xEF\xBF\xBF"},
        DecodeCase{"NulAlone", "\xC0\x80", {0}, "\xEF\xBF\xBD"},
        DecodeCase{"NulInside",
                   "a\xC0\x80"
                   "b",
                   {'a', 0, 'b'},
                   "a\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"PairU1F600", "\xED\xA0\xBD\xED\xB8\x80", {0x1F600}, "\xF0\x9F\x98\x80"},
        DecodeCase{"PairSmallest", "\xED\xA0\x80\xED\xB0\x80", {0x10000}, "\xF0\x90\x80\x80"},
        DecodeCase{"PairLargest", "\xED\xAF\xBF\xED\xBF\xBF", {0x10FFFF}, "\xF4\x8F\xBF\xBF"},
        DecodeCase{"PairsBackToBack",
                   "\xED\xA0\xB4\xED\xB4\x9E\xED\xA0\xBD\xED\xB8\x80",
                   {0x1D11E, 0x1F600},
                   "\xF0\x9D\x84\x9E\xF0\x9F\x98\x80"},
        DecodeCase{"LoneHigh", "x\xED\xA0\x80y", {'x', R, 'y'}, "x\xEF\xBF\xBDy"},
        DecodeCase{"LoneLow", "x\xED\xB0\x80y", {'x', R, 'y'}, "x\xEF\xBF\xBDy"},
        DecodeCase{"LowBeforeHigh", "\xED\xB0\x80\xED\xA0\x80", {R, R}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"HighThenPair",
                   "\xED\xA0\x80\xED\xA0\x80\xED\xB0\x80",
                   {R, 0x10000},
                   "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        DecodeCase{"HighThenOtherCharacter",
                   "\xED\xA0\x80\xE2\x82\xAC",
                   {R, 0x20AC},
                   "\xEF\xBF\xBD\xE2\x82\xAC"},
        DecodeCase{"PairSplitAcrossTheEnd", "a\xED\xA0\xBD", {'a', R}, "a\xEF\xBF\xBD"},
        DecodeCase{"PairCutInsideTheLow",
                   "\xED\xA0\xBD\xED\xB8",
                   {R, R, R},
                   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"TwoByteCutByTheEnd", "a\xC3", {'a', R}, "a\xEF\xBF\xBD"},
        DecodeCase{"ThreeByteCutByTheEnd", "\xE2\x82", {R, R}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"LeadWithoutContinuation",
                   "\xC3"
                   "A\xE2"
                   "B",
                   {R, 'A', R, 'B'},
                   "\xEF\xBF\xBD"
                   "A\xEF\xBF\xBD"
                   "B"},
        DecodeCase{"StrayContinuations",
                   "a\x80\xBF"
                   "b",
                   {'a', R, R, 'b'},
                   "a\xEF\xBF\xBD\xEF\xBF\xBD"
                   "b"},
        DecodeCase{"FourByteStandardUtf8",
                   "\xF0\x9F\x98\x80",
                   {R, R, R, R},
                   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"BytesAboveF7", "\xF8\xFF", {R, R}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"OverlongTwoByteSlash", "\xC0\xAF", {R}, "\xEF\xBF\xBD"},
        DecodeCase{"OverlongThreeByte", "\xE0\x81\x81", {R}, "\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The view ends before a sequence does, while the bytes that would complete it lie just beyond:
// only the bytes of the view count.
TEST(ModifiedUtf8DecodeBounds, BytesBeyondTheViewAreNeverRead)
{
    const std::string whole = "\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80";
    struct Cut {
        std::size_t length;
        std::vector<unsigned int> codePoints;
    };
    const Cut cuts[] = {{1, {R}},
                        {2, {R, R}},
                        {3, {0x20AC}},
                        {6, {0x20AC, R}},
                        {8, {0x20AC, R, R, R}},
                        {9, {0x20AC, 0x1F600}}};
    for (const Cut& cut : cuts) {
        const ExactBuffer in(whole.substr(0, cut.length));
        const osgText::String points = codePointsOfModifiedUtf8(in.view());
        EXPECT_EQ(cut.codePoints, std::vector<unsigned int>(points.begin(), points.end()))
            << "first " << cut.length << " bytes";
        // The same cut inside the whole buffer, so that the next bytes are there to be misread.
        const osgText::String inPlace =
            codePointsOfModifiedUtf8(std::string_view(whole.data(), cut.length));
        EXPECT_EQ(points, inPlace) << "first " << cut.length << " bytes of the whole buffer";
    }
}

} // namespace

// Encoding code points into the modified UTF-8 that JNI's NewStringUTF takes, for a label's text
// read back from Java.

namespace {

using zel::libvelkfeatures::jni::modifiedUtf8OfCodePoints;

struct EncodeCase {
    const char* name;
    std::vector<unsigned int> codePoints; // what the label holds
    std::string bytes;                    // what Java is handed
    std::vector<unsigned int> decoded;    // what those bytes decode back to
};
void PrintTo(const EncodeCase& c, std::ostream* out)
{
    *out << c.name;
}

osgText::String stringOf(const std::vector<unsigned int>& points)
{
    osgText::String s;
    s.assign(points.begin(), points.end());
    return s;
}

class ModifiedUtf8Encode : public ::testing::TestWithParam<EncodeCase> {};

} // namespace

TEST_P(ModifiedUtf8Encode, GivesJavasBytesWhichDecodeBackToTheCharacters)
{
    const EncodeCase& c = GetParam();
    const std::string bytes = modifiedUtf8OfCodePoints(stringOf(c.codePoints));
    EXPECT_EQ(hex(c.bytes), hex(bytes)) << "of " << hex(c.codePoints);
    EXPECT_EQ(bytes.find('\0'), std::string::npos) << "a zero byte would end the string early";
    const osgText::String back = codePointsOfModifiedUtf8(bytes);
    EXPECT_EQ(hex(c.decoded), hex(std::vector<unsigned int>(back.begin(), back.end())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModifiedUtf8Encode,
    ::testing::Values(
        EncodeCase{"Empty", {}, "", {}},
        EncodeCase{"Ascii", {'Z', 'a', '~'}, "Za~", {'Z', 'a', '~'}},
        EncodeCase{"ZeroAsTwoBytes",
                   {'a', 0, 'b'},
                   "a\xC0\x80"
                   "b",
                   {'a', 0, 'b'}},
        EncodeCase{"TwoAndThreeBytes",
                   {0x80, 0x7FF, 0x800, 0xFFFF},
                   "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
                   {0x80, 0x7FF, 0x800, 0xFFFF}},
        EncodeCase{"AboveTheBmpAsTwoSurrogates",
                   {0x1F600, 0x10000, 0x10FFFF},
                   "\xED\xA0\xBD\xED\xB8\x80\xED\xA0\x80\xED\xB0\x80\xED\xAF\xBF\xED\xBF\xBF",
                   {0x1F600, 0x10000, 0x10FFFF}},
        EncodeCase{"SurrogatesStoredAloneBecomeReplacement",
                   {0xD83D, 'x', 0xDE00, 0xD800, 0xDC00},
                   "\xEF\xBF\xBD"
                   "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                   {R, 'x', R, R, R}},
        EncodeCase{"BeyondUnicodeBecomesReplacement",
                   {0x110000, 0xFFFFFFFF, 'k'},
                   "\xEF\xBF\xBD\xEF\xBF\xBD"
                   "k",
                   {R, R, 'k'}}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });
