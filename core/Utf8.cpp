/*
 * Checks and repairs UTF-8 by stepping from sequence to sequence, with utf8SequenceLength judging
 * each.
 */
#include "core/Utf8.h"

namespace pennik {

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string validUtf8(std::string text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) break;
        i += n;
    }
    // Well-formed text, the empty one included, goes back without a second string being built.
    if (i == text.size()) return text;
    std::string out(text, 0, i);
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so E2 41 becomes U+FFFD and then A.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace pennik
