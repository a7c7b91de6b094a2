/*
 * Turns accelerator strings into WmChord values and compares them with the wanted chords. Both the
 * single check and the listing rest on the same parser, which gives nothing for text that cannot
 * be one of these chords. A reversible binding counts for its Shift variant as well, though its
 * accelerator does not spell that out.
 */
#include "platform/x11/wm/WmAccelerator.h"

#include <algorithm>
#include <cctype>

namespace pennik {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const WmChords& chords, const WmChord& chord) {
    return std::find(chords.chords.begin(), chords.chords.end(), chord) != chords.chords.end();
}

}  // namespace

std::optional<WmChord> WmAccelerator::chord(std::string_view accelerator) {
    bool alt = false, super = false, shift = false, other = false;
    std::string_view rest = accelerator;
    while (!rest.empty() && rest.front() == '<') {
        const auto close = rest.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        // In "<Mod1>Tab" the bracket closes at 5, so this takes the 4 characters from 1, "Mod1",
        // and compares them in lower case.
        const std::string mod = lower(rest.substr(1, close - 1));
        if (mod == "alt" || mod == "mod1")
            alt = true;
        else if (mod == "super" || mod == "mod4")
            super = true;
        else if (mod == "shift")
            shift = true;
        else
            other = true;  // Control, Primary, Hyper, Meta...: not a chord of ours
        rest.remove_prefix(close + 1);
    }
    // Equality covers two cases at once: neither hold modifier, as in "Tab", and both, as in
    // "<Alt><Super>Tab".
    if (other || alt == super) return std::nullopt;
    // Shift+Tab arrives as ISO_Left_Tab, and the key above Tab is grave on the layouts
    // the key source maps by position.
    std::string key;
    if (rest == "Tab")
        key = "Tab";
    else if (rest == "ISO_Left_Tab")
        key = "Tab", shift = true;
    else if (rest == "grave" || rest == "Above_Tab")
        key = "grave";
    else if (rest == "asciitilde")
        key = "grave", shift = true;
    else
        return std::nullopt;
    return WmChord{super, shift, key};
}

bool WmAccelerator::holds(std::string_view accelerator, bool reversible, const WmChords& chords) {
    auto c = chord(accelerator);
    if (!c) return false;
    if (contains(chords, *c)) return true;
    // A chord that already has Shift has no further variant to try.
    if (!reversible || c->shift) return false;
    c->shift = true;
    return contains(chords, *c);
}

std::vector<std::string> WmAccelerator::bound(const std::vector<WmKeySetting>& bindings,
                                              const WmChords& chords) {
    std::vector<WmChord> held;
    for (const WmKeySetting& b : bindings)
        for (const std::string& a : b.accelerators) {
            auto c = chord(a);
            if (!c) continue;
            held.push_back(*c);
            if (b.reversible && !c->shift) held.push_back({c->super, true, c->key});
        }
    std::vector<std::string> out;
    // Walking the wanted chords rather than the held ones keeps their order, and two bindings
    // holding the same chord still give one name.
    for (const WmChord& c : chords.chords)
        if (std::find(held.begin(), held.end(), c) != held.end()) out.push_back(c.name());
    return out;
}

}  // namespace pennik
