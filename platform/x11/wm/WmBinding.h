#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmChords.h"

namespace pennik {

// One key binding as a window manager's configuration writes it ("Mod1+Shift+Tab",
// "A-S-Tab", mask="A" key="Tab"), reduced to what decides whether it takes a chord.
// Modifier names are taken in every spelling these configurations use; the lock
// modifiers (NumLock's Mod2, Lock) do not change which chord is meant.
struct WmBinding {
    bool alt = false;
    bool super = false;
    bool shift = false;
    bool control = false;
    bool other = false;  // Hyper, Mod3, Mod5, AltGr: never one of our chords
    std::string key;

    // Adds the modifier of that name; false when it is not one.
    bool addModifier(std::string_view name);
    bool takes(const WmChord& chord) const;
    // Modifiers and key separated by any of `separators`, the key last.
    static std::optional<WmBinding> parse(std::string_view text, std::string_view separators);
    // The chords of `chords` it takes, named.
    static void collect(const WmBinding& binding, const WmChords& chords,
                        std::vector<std::string>& names);
    // `names` in the order of `chords`, as the key source lists them.
    static std::vector<std::string> ordered(const std::vector<std::string>& names,
                                            const WmChords& chords);
    // "Alt+Tab, Alt+Shift+Tab"
    static std::string joined(const std::vector<std::string>& names);
    // Whether it takes any of `chords`.
    bool takesAny(const WmChords& chords) const;
};

}  // namespace pennik
