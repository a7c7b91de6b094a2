/*
 * Finds the elements of one tag in a configuration text by scanning it, reads attributes from
 * their opening tags, and wraps an element in a comment. elements() returns offsets and views into
 * the caller's text, so they hold only while it is unchanged. It passes over comments, and so does
 * not find again an element that commentedOut() has wrapped. Where the text breaks off inside a
 * comment or element, the scan ends and keeps what it found before.
 */
#include "platform/x11/wm/WmXml.h"

namespace pennik {

namespace {

// The character after the name must end it, so the tag "key" does not match an element named
// "keybind". Text that stops right after the name does not match either.
bool opensTag(std::string_view text, std::size_t at, std::string_view tag) {
    if (text.compare(at, 1 + tag.size(), "<" + std::string(tag)) != 0) return false;
    const std::size_t next = at + 1 + tag.size();
    return next < text.size() && (text[next] == ' ' || text[next] == '>' || text[next] == '/' ||
                                  text[next] == '\t' || text[next] == '\n' || text[next] == '\r');
}

}  // namespace

std::vector<WmXml::Element> WmXml::elements(std::string_view text, std::string_view tag) {
    std::vector<Element> out;
    const std::string close = "</" + std::string(tag) + ">";
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        if (!opensTag(text, i, tag)) {
            ++i;
            continue;
        }
        const std::size_t tagEnd = text.find('>', i);
        if (tagEnd == std::string_view::npos) break;
        Element e;
        e.begin = i;
        e.openTag = text.substr(i, tagEnd + 1 - i);
        // A self-closing element has no closing tag to look for; its content stays an empty view.
        if (text[tagEnd - 1] == '/') {
            e.end = tagEnd + 1;
            out.push_back(e);
            i = e.end;
            continue;
        }
        // The matching close, past nested elements of the same tag and comments.
        int depth = 1;
        std::size_t j = tagEnd + 1;
        while (j < text.size() && depth > 0) {
            if (text.compare(j, 4, "<!--") == 0) {
                const std::size_t end = text.find("-->", j + 4);
                if (end == std::string_view::npos) return out;
                j = end + 3;
            } else if (text.compare(j, close.size(), close) == 0) {
                // Leaves j at the start of the closing tag, where the content ends; e.end adds the
                // length of that tag below.
                if (--depth == 0) break;
                j += close.size();
            } else if (opensTag(text, j, tag)) {
                const std::size_t inner = text.find('>', j);
                if (inner == std::string_view::npos) return out;
                // A self-closing nested element has no close of its own, so counting it would make
                // the outer close look like an inner one.
                if (text[inner - 1] != '/') ++depth;
                j = inner + 1;
            } else {
                ++j;
            }
        }
        // No matching close was found: this element is dropped rather than returned with a guessed
        // end.
        if (depth != 0) return out;
        e.content = text.substr(tagEnd + 1, j - tagEnd - 1);
        e.end = j + close.size();
        out.push_back(e);
        i = e.end;
    }
    return out;
}

// The name counts only with a blank before it and an equals sign after it, spaces allowed, so
// looking for "key" passes over "xkey". The value comes back as written between its quotes,
// without decoding entities.
std::optional<std::string> WmXml::attribute(std::string_view openTag, std::string_view name) {
    std::size_t i = 0;
    while ((i = openTag.find(name, i)) != std::string_view::npos) {
        const bool start =
            i > 0 && (openTag[i - 1] == ' ' || openTag[i - 1] == '\t' || openTag[i - 1] == '\n');
        std::size_t j = i + name.size();
        while (j < openTag.size() && openTag[j] == ' ') ++j;
        if (start && j < openTag.size() && openTag[j] == '=') {
            ++j;
            while (j < openTag.size() && openTag[j] == ' ') ++j;
            if (j < openTag.size() && (openTag[j] == '"' || openTag[j] == '\'')) {
                // The value ends at the same kind of quote that opened it, so the other kind may
                // stand inside.
                const std::size_t end = openTag.find(openTag[j], j + 1);
                if (end == std::string_view::npos) return std::nullopt;
                return std::string(openTag.substr(j + 1, end - j - 1));
            }
        }
        i += name.size();
    }
    return std::nullopt;
}

std::string WmXml::commentedOut(std::string_view element, std::string_view mark) {
    // A comment may not hold "--": the undo keeps the element as it was.
    std::string body(element);
    // The search resumes at the same place because the hyphen just written may pair with the next
    // one: "---" becomes "- --", then "- - -".
    for (std::size_t at = 0; (at = body.find("--", at)) != std::string::npos;)
        body.replace(at, 2, "- -");
    if (!body.empty() && body.back() == '-') body += ' ';
    return "<!-- " + std::string(mark) + " " + body + " -->";
}

}  // namespace pennik
