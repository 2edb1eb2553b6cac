#ifndef ZEL_LIBVELKFEATURES_MODIFIED_UTF8
#define ZEL_LIBVELKFEATURES_MODIFIED_UTF8 1

// The characters of a Java string as JNI hands them out, in its modified UTF-8, decoded into
// Unicode code points, and code points encoded back into it for a Java string made natively.
// Modified UTF-8 writes each UTF-16 unit of the string on its own, in one to three bytes, and
// U+0000 as the two bytes C0 80; a character above U+FFFF therefore arrives as its two
// surrogates, each a three-byte sequence.
//
// Decoding rules:
// - a byte below 0x80 is that character;
// - a two-byte sequence 110xxxxx 10xxxxxx is its character; C0 80 is U+0000;
// - a three-byte sequence 1110xxxx 10xxxxxx 10xxxxxx is its character;
// - a high surrogate sequence followed at once by a low surrogate sequence is the one character
//   above U+FFFF that the pair stands for;
// - a surrogate sequence outside such a pair is U+FFFD;
// - a complete sequence longer than its character needs (other than C0 80) is one U+FFFD;
// - any other byte (a continuation byte where a character should begin, a lead byte whose
//   continuation bytes are missing or cut off by the end, a byte from 0xF0 up) is one U+FFFD,
//   and decoding goes on with the byte after it.
// Only the bytes of the view are read.

#include <cstddef>
#include <string>
#include <string_view>

#include <osgText/String>

namespace zel {
namespace libvelkfeatures {
namespace jni {

/** The character that stands for what cannot be decoded. */
constexpr char32_t kReplacementCharacter = 0xFFFD;

/** Calls emit with each character of bytes, read as modified UTF-8, in order. */
template <class Emit>
void
decodeModifiedUtf8(std::string_view bytes, Emit&& emit)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    auto continues = [&](std::size_t i) { return i < n && (b[i] & 0xC0) == 0x80; };
    // The value of the three-byte sequence at i; -1 when none begins there.
    auto threeByteAt = [&](std::size_t i) -> long {
        if (i >= n || (b[i] & 0xF0) != 0xE0 || !continues(i + 1) || !continues(i + 2)) return -1;
        return long(b[i] & 0x0F) << 12 | long(b[i + 1] & 0x3F) << 6 | long(b[i + 2] & 0x3F);
    };
    auto isHigh = [](long c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto isLow = [](long c) { return c >= 0xDC00 && c <= 0xDFFF; };

    std::size_t i = 0;
    while (i < n) {
        if (b[i] < 0x80) {
            emit(char32_t(b[i]));
            i += 1;
        } else if ((b[i] & 0xE0) == 0xC0 && continues(i + 1)) {
            const char32_t c = char32_t(b[i] & 0x1F) << 6 | char32_t(b[i + 1] & 0x3F);
            emit(c >= 0x80 || c == 0 ? c : kReplacementCharacter);
            i += 2;
        } else if (const long c = threeByteAt(i); c >= 0) {
            i += 3;
            if (isHigh(c)) {
                const long low = threeByteAt(i);
                if (isLow(low)) {
                    emit(char32_t(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
                    i += 3;
                } else {
                    emit(kReplacementCharacter);
                }
            } else {
                emit(c < 0x800 || isLow(c) ? kReplacementCharacter : char32_t(c));
            }
        } else {
            emit(kReplacementCharacter);
            i += 1;
        }
    }
}

/** The characters of modified UTF-8 bytes, one element per code point, as osgText takes them. */
inline osgText::String
codePointsOfModifiedUtf8(std::string_view bytes)
{
    osgText::String out;
    out.reserve(bytes.size()); // never fewer bytes than characters
    decodeModifiedUtf8(bytes, [&](char32_t c) { out.push_back(c); });
    return out;
}

/** Appends the UTF-8 bytes of a character below U+10000, in one to three bytes; the encoding
 *  that standard and modified UTF-8 share, U+0000 aside. */
inline void
appendBmpUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

/** The modified UTF-8 bytes of code points, as JNI's NewStringUTF takes them: U+0000 as C0 80,
 *  a character above U+FFFF as its two surrogates, each in three bytes. An element that is no
 *  character (a surrogate, or above U+10FFFF) becomes U+FFFD, so that the bytes hold well-formed
 *  text and decode back to the same characters. */
inline std::string
modifiedUtf8OfCodePoints(const osgText::String& text)
{
    std::string out;
    out.reserve(text.size()); // at least one byte a character
    for (const unsigned int element : text) {
        char32_t c = element;
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
        if (c == 0) {
            out += char(0xC0);
            out += char(0x80);
        } else if (c < 0x10000) {
            appendBmpUtf8(out, c);
        } else {
            appendBmpUtf8(out, 0xD800 + ((c - 0x10000) >> 10));
            appendBmpUtf8(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

/** Modified UTF-8 bytes in standard UTF-8, the way Java and the file system spell a file name: a
 *  character above U+FFFF in one four-byte sequence instead of two surrogate sequences. U+0000,
 *  which ends a file name early, becomes U+FFFD, as undecodable bytes do, so that such a name
 *  names no file rather than a shorter one. Any other text within the Basic Multilingual Plane
 *  keeps its bytes. */
inline std::string
utf8OfModifiedUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size()); // a pair shrinks from six bytes to four, U+0000 grows from 2 to 3
    decodeModifiedUtf8(bytes, [&](char32_t c) {
        if (c == 0) c = kReplacementCharacter;
        if (c < 0x10000) {
            appendBmpUtf8(out, c);
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    });
    return out;
}

} // namespace jni
} // namespace libvelkfeatures
} // namespace zel

#endif
