// Feeds arbitrary bytes to the search functions: they must never crash, always return
// well-formed UTF-8, and agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Query.h"
#include "core/Search.h"
#include "core/Utf8.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pennik;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string full = Search::keys(input, false);
    std::string initials = Search::keys(input, true);
    check(isValidUtf8(full) && isValidUtf8(initials));
    check(initials.size() <= full.size());
    // Bad bytes read as validUtf8 replaces them, and the precomputed form agrees.
    check(full == Search::keys(validUtf8(std::string(input)), false));
    const Search::Keys both = Search::keysOf(input);
    check(both.full == full && (both.hasSyllable ? both.initials == initials : initials == full));
    check(isValidUtf8(Search::asJamo(input)));

    // A leading "İx" sends the text through full normalisation; the quick path for plain text
    // must give the same keys.
    std::string plain = "x" + std::string(input);
    check(Search::keys("\u0130" + plain, false) == "i\u0307" + Search::keys(plain, false));

    // query \x01 app \x01 title; missing parts are empty.
    std::string_view parts[3];
    std::string_view rest = input;
    for (int i = 0; i < 3; ++i) {
        std::size_t cut = i < 2 ? rest.find('\x01') : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    auto [query, app, title] = parts;
    bool matched = Search::matches(query, app, title);
    bool expected = query.empty() || Search::keys(app, false).find(query) != std::string::npos ||
                    Search::keys(app, true).find(query) != std::string::npos ||
                    Search::keys(title, false).find(query) != std::string::npos ||
                    Search::keys(title, true).find(query) != std::string::npos;
    check(matched == expected);
    check(Search::matches(query, Search::keysOf(app), Search::keysOf(title)) == expected);
    // Several names as one: a match in any, never across two (a typed query holds no line break).
    if (query.find('\n') == std::string_view::npos)
        check(Search::matches(query, Search::keysOfAll({std::string(app), std::string(title)}),
                              Search::Keys{}) == expected);

    // Keys from the bytes, three each (place, then a character's two low bytes): the search
    // line stays UTF-8, and erasing every typed key leaves nothing.
    Query typed;
    std::size_t keys = 0;
    for (std::size_t i = 0; i + 2 < size; i += 3)
        keys += typed.type(static_cast<char>(data[i]),
                           static_cast<char32_t>(data[i + 1] | data[i + 2] << 8));
    check(isValidUtf8(typed.line()) && isValidUtf8(typed.text()));
    for (std::size_t i = 0; i < keys; ++i) typed.erase();
    check(typed.empty() && typed.text().empty() && typed.places().empty() && typed.placesWhole());
    return 0;
}
