#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmConfigFile.h"

namespace pennik {

// The line-by-line configurations (fluxbox's keys, i3's config, a shell script):
// each line with where it is, and commenting out the lines a test picks.
struct WmLines {
    struct Line {
        std::size_t begin = 0;
        std::string_view text;  // without its newline
    };
    static std::vector<Line> split(std::string_view text);
    // Whitespace-separated words.
    static std::vector<std::string_view> words(std::string_view line);
    static std::string_view trimmed(std::string_view line);
    // Comments out with `comment` every line `picked` says yes to; the edits made.
    static std::vector<WmEdit> commentOut(std::string& text, std::string_view comment,
                                          const std::function<bool(std::string_view)>& picked);
};

}  // namespace pennik
