/*
 * Converts between GVariant text, as gsettings prints and accepts it, and plain vectors of strings
 * or integers. The parsers work on a string_view that shrinks from the front as text is consumed,
 * and return nullopt for text they do not accept, which is different from an empty vector. quote
 * and array write the opposite way, and strings can read back what quote and the string array
 * produce.
 */
#include "platform/x11/wm/GVariantText.h"

#include <cctype>
#include <charconv>

namespace pennik {

namespace {

void skipSpace(std::string_view& s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
}

// One quoted string at the front of `s`, consumed.
std::optional<std::string> quoted(std::string_view& s) {
    // Without a quote at the front s is left as it was; an unclosed string is consumed to its end
    // before nullopt is returned.
    if (s.empty() || (s.front() != '\'' && s.front() != '"')) return std::nullopt;
    const char q = s.front();
    s.remove_prefix(1);
    std::string out;
    while (!s.empty() && s.front() != q) {
        // The backslash is dropped and the next character kept as it is, which reverses the
        // escaping in quote.
        if (s.front() == '\\' && s.size() > 1) s.remove_prefix(1);
        out += s.front();
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    s.remove_prefix(1);
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> GVariantText::strings(std::string_view s) {
    skipSpace(s);
    // An empty list is printed with its type: "@as []" loses the prefix here and ends as an empty
    // vector.
    if (s.rfind("@as", 0) == 0) s.remove_prefix(3), skipSpace(s);
    std::vector<std::string> out;
    if (!s.empty() && s.front() != '[') {
        auto one = quoted(s);
        skipSpace(s);
        // A single string must be the whole text. A value such as true has no quote and gives
        // nullopt, by which GSettingsEntry::read tells that it is not a binding.
        if (!one || !s.empty()) return std::nullopt;
        out.push_back(*one);
        return out;
    }
    if (s.empty()) return std::nullopt;
    s.remove_prefix(1);
    for (;;) {
        skipSpace(s);
        if (!s.empty() && s.front() == ']') break;
        // This also ends the loop on a list that is never closed: nothing is left to read, so
        // quoted gives nullopt.
        auto item = quoted(s);
        if (!item) return std::nullopt;
        out.push_back(*item);
        skipSpace(s);
        if (!s.empty() && s.front() == ',') s.remove_prefix(1);
    }
    s.remove_prefix(1);
    skipSpace(s);
    if (!s.empty()) return std::nullopt;
    return out;
}

std::optional<std::vector<long long>> GVariantText::integers(std::string_view s) {
    // Text before the bracket is ignored, so "@ai [3, -1]" gives 3 and -1. Text without a pair of
    // brackets gives nullopt.
    const auto open = s.find('[');
    const auto close = s.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    std::vector<long long> out;
    std::string_view body = s.substr(open + 1, close - open - 1);
    while (!body.empty()) {
        skipSpace(body);
        if (body.empty()) break;
        long long v = 0;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
        // A word that is not a number and a number too large for long long both reject the whole
        // list.
        if (ec != std::errc()) return std::nullopt;
        out.push_back(v);
        body.remove_prefix(static_cast<std::size_t>(end - body.data()));
        skipSpace(body);
        if (!body.empty() && body.front() == ',') body.remove_prefix(1);
    }
    return out;
}

std::string GVariantText::quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        // The string it's becomes 'it\'s'; unescaped, its quote would end the string early.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string GVariantText::array(const std::vector<std::string>& items) {
    // A bare [] does not tell its element type, so the empty list carries it as a prefix.
    if (items.empty()) return "@as []";
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quote(items[i]);
    return out + "]";
}

std::string GVariantText::array(const std::vector<long long>& items) {
    if (items.empty()) return "@ai []";
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + std::to_string(items[i]);
    return out + "]";
}

}  // namespace pennik
