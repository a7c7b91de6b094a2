#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pennik {

// Texts cross the seam as UTF-8, but an application may hand over any bytes.

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there
// are not one (overlong forms, surrogates and code points past U+10FFFF
// included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Whether every byte of the text belongs to a well-formed sequence.
bool isValidUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence
// replaced by U+FFFD, so that search and drawing never see invalid bytes.
std::string validUtf8(std::string text);

}  // namespace pennik
