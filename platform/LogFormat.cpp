#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/Log.h"

namespace pennik {

namespace {

constexpr std::string_view kMissing = "<decode: missing data>";
constexpr std::string_view kPrivate = "<private>";

enum class Privacy { unspecified, publicValue, privateValue };

struct Specifier {
    Privacy privacy = Privacy::unspecified;
    bool boolean = false;    // %{bool}d: true/false
    bool yesNo = false;      // %{BOOL}d: YES/NO
    char conversion = 0;     // 'd', 'i', 'u' or 's'
    std::size_t length = 0;  // characters of the format the specifier spans
};

// Reads the specifier that starts at format[at] == '%'. Nothing when it is not
// one the platform's rendering knows; the caller copies it then.
std::optional<Specifier> parseSpecifier(std::string_view format, std::size_t at) {
    Specifier specifier;
    std::size_t i = at + 1;
    if (i < format.size() && format[i] == '{') {
        std::size_t close = format.find('}', i);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view words = format.substr(i + 1, close - i - 1);
        while (!words.empty()) {
            std::size_t comma = words.find(',');
            std::string_view word = words.substr(0, comma);
            while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
            while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
            if (word == "public")
                specifier.privacy = Privacy::publicValue;
            else if (word == "private")
                specifier.privacy = Privacy::privateValue;
            else if (word == "bool")
                specifier.boolean = true;
            else if (word == "BOOL")
                specifier.yesNo = true;
            else
                return std::nullopt;
            if (comma == std::string_view::npos) break;
            words.remove_prefix(comma + 1);
        }
        i = close + 1;
    }
    int longs = 0;
    while (i < format.size() && format[i] == 'l' && longs < 2) {
        ++longs;
        ++i;
    }
    if (i >= format.size()) return std::nullopt;
    char c = format[i];
    if (c == 'd' || c == 'i' || c == 'u') {
        specifier.conversion = c;
    } else if (c == 's' && longs == 0 && !specifier.boolean && !specifier.yesNo) {
        specifier.conversion = 's';
    } else {
        return std::nullopt;
    }
    specifier.length = i + 1 - at;
    return specifier;
}

void renderArgument(std::string& out, const Specifier& specifier, const LogArg& arg) {
    // Numbers are public unless marked private; texts are private unless
    // marked public, as the platform redacts dynamic strings by default.
    if (auto text = std::get_if<std::string>(&arg)) {
        out += specifier.privacy == Privacy::publicValue ? std::string_view(*text) : kPrivate;
        return;
    }
    if (specifier.privacy == Privacy::privateValue) {
        out += kPrivate;
        return;
    }
    bool nonZero = std::visit(
        [](auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                return false;
            else
                return v != 0;
        },
        arg);
    if (specifier.boolean) {
        out += nonZero ? "true" : "false";
    } else if (specifier.yesNo) {
        out += nonZero ? "YES" : "NO";
    } else if (auto s = std::get_if<std::int64_t>(&arg)) {
        out += std::to_string(*s);
    } else if (auto u = std::get_if<std::uint64_t>(&arg)) {
        out += std::to_string(*u);
    }
}

}  // namespace

std::string renderLogFormat(std::string_view format, std::span<const LogArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        auto specifier = parseSpecifier(format, i);
        if (!specifier) {
            out += '%';
            ++i;
            continue;
        }
        if (next < args.size())
            renderArgument(out, *specifier, args[next++]);
        else
            out += kMissing;
        i += specifier->length;
    }
    return out;
}

}  // namespace pennik
