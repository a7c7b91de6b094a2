#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennik {

// Just enough XML for the window managers that keep their keys in it: the top-level
// elements of one tag, outside comments, with their attributes. Not a parser: the
// files are the window managers' own, and an element we cannot follow is left alone.
struct WmXml {
    struct Element {
        std::size_t begin = 0;  // at '<'
        std::size_t end = 0;    // past the closing tag
        std::string_view openTag;
        std::string_view content;  // between the tags; empty for <tag/>
    };
    // Elements named `tag` that are not inside another one of them.
    static std::vector<Element> elements(std::string_view text, std::string_view tag);
    static std::optional<std::string> attribute(std::string_view openTag, std::string_view name);
    // The element as a comment of ours, readable and well-formed whatever it holds.
    static std::string commentedOut(std::string_view element, std::string_view mark);
};

}  // namespace pennik
