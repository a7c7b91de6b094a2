/*
 * Builds the chords to look for from a hold flag and key codes, and spells their names. Each
 * recognised key gives a forward chord followed by its Shift variant, and that order carries
 * through to names.
 */
#include "platform/x11/wm/WmChords.h"

#include <cstdint>

#include "platform/KeySource.h"

namespace pennik {

std::string WmChord::name() const {
    std::string n = super ? "Super" : "Alt";
    if (shift) n += "+Shift";
    return n + "+" + key;
}

WmChords WmChords::from(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) {
    WmChords out;
    // Any flag other than this one counts as Alt.
    const bool super = holdFlag == kFlagAlternate;
    for (std::int64_t key : keys) {
        std::string sym = key == 48 ? "Tab" : key == 50 ? "grave" : std::string();
        if (sym.empty()) continue;
        out.chords.push_back({super, false, sym});
        out.chords.push_back({super, true, sym});
    }
    return out;
}

std::vector<std::string> WmChords::names() const {
    std::vector<std::string> out;
    for (const WmChord& c : chords) out.push_back(c.name());
    return out;
}

}  // namespace pennik
