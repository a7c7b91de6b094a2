/*
 * Builds a lookup table from the X server's key names and modifier mapping, then answers from it
 * without asking the server again. read() fetches both replies and hands plain arrays to the
 * constructor, which gives each key code a place and picks one modifier bit each for Command,
 * Option and NumLock. The const methods only read those members, so a changed keyboard mapping
 * needs a new read().
 */
#include "platform/x11/X11KeyMap.h"

#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/KeySource.h"
#include "platform/linux/XkbKeyPlaces.h"
#include "platform/x11/X11ReplyWait.h"
#include "platform/x11/XcbXkb.h"

namespace pennik {

namespace {

bool in(const std::vector<std::uint8_t>& row, const std::array<std::string, 256>& names,
        std::string_view a, std::string_view b) {
    return std::any_of(row.begin(), row.end(),
                       [&](std::uint8_t k) { return k && (names[k] == a || names[k] == b); });
}

}  // namespace

std::optional<std::int64_t> X11KeyMap::virtualKeyForName(std::string_view name) {
    return virtualKeyForXkbName(name);
}

std::optional<X11KeyMap> X11KeyMap::read(xcb_connection_t* c, double timeout) {
    // Both requests go out before either reply is awaited, which saves a round trip. Each wait has
    // its own limit, so the whole read can take up to twice `timeout`.
    auto namesCookie = xcb_xkb_get_names(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_KEY_NAMES);
    auto modsCookie = xcb_get_modifier_mapping(c);
    std::unique_ptr<xcb_xkb_get_names_reply_t, decltype(&std::free)> names(
        x11Await<xcb_xkb_get_names_reply_t>(c, namesCookie.sequence, timeout), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mods(
        x11Await<xcb_get_modifier_mapping_reply_t>(c, modsCookie.sequence, timeout), &std::free);
    if (!names || !mods) return std::nullopt;

    std::array<std::string, 256> keyNames;
    xcb_xkb_get_names_value_list_t list{};
    xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(names.get()), names->nTypes,
                                        names->indicators, names->virtualMods, names->groupNames,
                                        names->nKeys, names->nKeyAliases, names->nRadioGroups,
                                        names->which, &list);
    if (!list.keyNames) return std::nullopt;
    for (int i = 0; i < names->nKeys; ++i) {
        const std::size_t k =
            static_cast<std::size_t>(names->firstKey) + static_cast<std::size_t>(i);
        if (k >= keyNames.size()) break;
        const char* n = list.keyNames[i].name;
        // XKB names are four bytes with no terminator when full: TLDE fills all four, TAB stops at
        // its zero byte.
        keyNames[k].assign(n, strnlen(n, 4));
    }

    std::array<std::vector<std::uint8_t>, 8> rows;
    const int per = mods->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    if (xcb_get_modifier_mapping_keycodes_length(mods.get()) < per * 8) return std::nullopt;
    // The rows lie end to end: with 4 codes per modifier, Mod1 (row 3) is codes 12 to 15 and 32
    // are needed in all.
    for (int row = 0; row < 8; ++row)
        rows[static_cast<std::size_t>(row)].assign(codes + row * per, codes + (row + 1) * per);
    return X11KeyMap(keyNames, rows);
}

X11KeyMap::X11KeyMap(const std::array<std::string, 256>& names,
                     const std::array<std::vector<std::uint8_t>, 8>& modifierRows) {
    // A key without a place stays distinct: key code 200 becomes 1200.
    for (std::size_t k = 0; k < 256; ++k)
        virtual_[k] =
            virtualKeyForName(names[k]).value_or(kUnplaced + static_cast<std::int64_t>(k));
    for (std::size_t row = 0; row < 8; ++row) {
        const auto bit = static_cast<std::uint16_t>(1u << row);
        for (std::uint8_t k : modifierRows[row])
            if (k) modBits_[k] |= bit;
    }
    // One bit each, for the grabs: the left key's row, else the right key's.
    auto rowOf = [&](std::string_view left, std::string_view right) -> std::uint16_t {
        // Names are the outer loop, so a left key in any of these rows wins over the right key.
        for (std::string_view name : {left, right})
            for (std::size_t row = 3; row < 8; ++row)  // Shift, Lock, Control are fixed
                if (in(modifierRows[row], names, name, name))
                    return static_cast<std::uint16_t>(1u << row);
        return 0;
    };
    // With LALT in row 3, command_ is 1 << 3 = 0x08; if LWIN sat there too, option_ would end as 0
    // and flags() would never report Option.
    command_ = rowOf("LALT", "RALT");
    option_ = rowOf("LWIN", "RWIN");
    numLock_ = rowOf("NMLK", "NMLK");
    // A mapping with Alt and Super on one bit cannot tell them apart: Command wins.
    option_ &= static_cast<std::uint16_t>(~command_);
}

std::vector<std::uint8_t> X11KeyMap::keycodes(std::int64_t virtualKey) const {
    std::vector<std::uint8_t> out;
    for (std::size_t k = 8; k < 256; ++k)
        if (virtual_[k] == virtualKey) out.push_back(static_cast<std::uint8_t>(k));
    return out;
}

std::uint64_t X11KeyMap::flags(std::uint16_t state) const {
    std::uint64_t f = 0;
    if (state & XCB_MOD_MASK_SHIFT) f |= kFlagShift;
    if (state & XCB_MOD_MASK_LOCK) f |= 0x10000;  // alpha shift (Caps Lock)
    if (state & XCB_MOD_MASK_CONTROL) f |= kFlagControl;
    if (state & command_) f |= kFlagCommand;
    if (state & option_) f |= kFlagAlternate;
    return f;
}

// A modifier without a bit in the mapping adds nothing, and Caps Lock is not carried back, so a
// result of 0 does not prove that `flags` was 0.
std::uint16_t X11KeyMap::xModifiers(std::uint64_t flags) const {
    std::uint16_t m = 0;
    if (flags & kFlagShift) m |= XCB_MOD_MASK_SHIFT;
    if (flags & kFlagControl) m |= XCB_MOD_MASK_CONTROL;
    if (flags & kFlagCommand) m |= command_;
    if (flags & kFlagAlternate) m |= option_;
    return m;
}

}  // namespace pennik
