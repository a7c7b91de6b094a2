#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pennik {

// Texts cross the seam as UTF-8, but an application may hand over any bytes.

// Decodes the well-formed UTF-8 sequence at `i` into `c` and returns its
// length, or returns 0 when the bytes there are not one (overlong forms,
// surrogates and code points past U+10FFFF included). Inline: search reads
// every character of every title through it.
inline std::size_t utf8Decode(std::string_view text, std::size_t i, char32_t& c) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    const std::size_t left = text.size() - i;
    auto cont = [&](std::size_t k) { return (byte(i + k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !cont(1)) return 0;
        c = (char32_t(b0 & 0x1F) << 6) | (byte(i + 1) & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return 0;
        const unsigned char b1 = byte(i + 1);
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F)) return 0;
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        const unsigned char b1 = byte(i + 1);
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F)) return 0;
        c = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) |
            (char32_t(byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
        return 4;
    }
    return 0;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there
// are not one.
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    char32_t c = 0;
    return utf8Decode(text, i, c);
}

// Appends the UTF-8 form of a code point (a valid one: below U+110000, no surrogate).
inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Whether every byte of the text belongs to a well-formed sequence.
bool isValidUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence
// replaced by U+FFFD, so that search and drawing never see invalid bytes.
std::string validUtf8(std::string text);

}  // namespace pennik
