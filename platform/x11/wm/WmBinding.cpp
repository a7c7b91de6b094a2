/*
 * Parses a written key binding into modifier flags and a key, then decides which chords it takes.
 * Callers parse each binding, gather the names with collect across several bindings, and put them
 * in chord order with ordered. Matching is exact on modifiers, so an additional Control or a
 * missing Shift makes it a different chord.
 */
#include "platform/x11/wm/WmBinding.h"

#include <algorithm>
#include <cctype>

namespace pennik {

namespace {

bool same(std::string_view a, std::string_view b) {
    // The size test must come first: this form of std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Single letters ("A-Tab", mask="AS") are upper case only: a lower-case letter is a key.
bool any(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
        return n.size() == 1 ? name == n : same(name, n);
    });
}

}  // namespace

// A lock modifier is accepted without setting a flag, while an unknown name returns false and
// leaves the binding as it was.
bool WmBinding::addModifier(std::string_view name) {
    // Meta sits on the Alt keys (Mod1) under the usual keymaps.
    if (any(name, {"Mod1", "Alt", "A", "M", "Meta", "1"}))
        alt = true;
    else if (any(name, {"Mod4", "Super", "W", "Win", "4"}))
        super = true;
    else if (any(name, {"Shift", "S"}))
        shift = true;
    else if (any(name, {"Control", "Ctrl", "C"}))
        control = true;
    else if (any(name, {"Mod2", "Lock", "2"}))
        ;
    else if (any(name, {"Mod3", "Mod5", "Hyper", "H", "AltGr", "3", "5"}))
        other = true;
    else
        return false;
    return true;
}

bool WmBinding::takes(const WmChord& chord) const {
    // "A-S-Tab" takes Alt+Shift+Tab but not Alt+Tab, and a binding with both Alt and Super takes
    // neither kind of chord.
    return same(key, chord.key) && shift == chord.shift && !control && !other &&
           (chord.super ? super && !alt : alt && !super);
}

std::optional<WmBinding> WmBinding::parse(std::string_view text, std::string_view separators) {
    WmBinding b;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The index runs one past the end so that the last part is pushed too: "A-S-Tab" gives "A",
    // "S" and "Tab".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && separators.find(text[i]) == std::string_view::npos) continue;
        parts.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    // Empty text yields one empty part and "A-" ends in one; neither names a key.
    if (parts.empty() || parts.back().empty()) return std::nullopt;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (!b.addModifier(parts[i])) return std::nullopt;
    b.key = std::string(parts.back());
    return b;
}

void WmBinding::collect(const WmBinding& binding, const WmChords& chords,
                        std::vector<std::string>& names) {
    for (const WmChord& c : chords.chords)
        if (binding.takes(c) && std::find(names.begin(), names.end(), c.name()) == names.end())
            names.push_back(c.name());
}

std::vector<std::string> WmBinding::ordered(const std::vector<std::string>& names,
                                            const WmChords& chords) {
    std::vector<std::string> out;
    // The second search drops repeats, should the chord list hold the same chord twice.
    for (const WmChord& c : chords.chords)
        if (std::find(names.begin(), names.end(), c.name()) != names.end() &&
            std::find(out.begin(), out.end(), c.name()) == out.end())
            out.push_back(c.name());
    return out;
}

std::string WmBinding::joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

bool WmBinding::takesAny(const WmChords& chords) const {
    return std::any_of(chords.chords.begin(), chords.chords.end(),
                       [&](const WmChord& c) { return takes(c); });
}

}  // namespace pennik
