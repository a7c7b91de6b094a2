#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pennik {

// The chords that open a list, in the words a window manager's configuration uses:
// the hold modifier (Alt is Mod1, Super is Mod4) with each trigger key's keysym name,
// and with Shift for the backward direction. Each chord's `name` is the one the key
// source and the user see ("Alt+Tab", "Alt+Shift+Tab", "Super+grave").
struct WmChord {
    bool super = false;  // the hold key is Super (Mod4); otherwise Alt (Mod1)
    bool shift = false;  // the backward chord
    std::string key;     // keysym name: "Tab", "grave"
    std::string name() const;
    friend bool operator==(const WmChord&, const WmChord&) = default;
};

struct WmChords {
    std::vector<WmChord> chords;
    // From the hold key's flag bit and the trigger keys' virtual key codes, as the key
    // source takes them; each key forward and with Shift.
    static WmChords from(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys);
    std::vector<std::string> names() const;
};

}  // namespace pennik
