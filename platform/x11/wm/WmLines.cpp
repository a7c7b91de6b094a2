/*
 * Cuts a configuration text into lines and words, and comments out the lines a test picks. The
 * pieces are views into the caller's text, so they hold only while that text is unchanged. split()
 * keeps each line's offset, which commentOut() turns into the ranges that WmConfigFile::replace
 * works on.
 */
#include "platform/x11/wm/WmLines.h"

namespace pennik {

// Only a newline ends a line: "a\n\nb" gives lines at offsets 0, 2 and 3, the middle one empty,
// and a final newline adds no line.
std::vector<WmLines::Line> WmLines::split(std::string_view text) {
    std::vector<Line> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back({start, text.substr(start, end - start)});
        start = end + 1;
    }
    return out;
}

std::vector<std::string_view> WmLines::words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string_view WmLines::trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::vector<WmEdit> WmLines::commentOut(std::string& text, std::string_view comment,
                                        const std::function<bool(std::string_view)>& picked) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // The test sees each line before replace() changes the text that the views point into.
    for (const Line& line : split(text))
        if (picked(line.text)) ranges.emplace_back(line.begin, line.text.size());
    return WmConfigFile::replace(text, ranges, [&](const std::string& before) {
        return WmConfigFile::commentLine(before, comment).after;
    });
}

}  // namespace pennik
