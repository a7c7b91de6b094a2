#include "platform/x11/X11KeyMap.h"

#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/KeySource.h"
#include "platform/x11/X11ReplyWait.h"
#include "platform/x11/XcbXkb.h"

namespace pennik {

namespace {

struct Place {
    const char* name;
    std::int64_t code;
};

// XKB key names and the Mac's virtual key code at the same place.
constexpr Place kPlaces[] = {
    {"TLDE", 50},  {"AE01", 18},  {"AE02", 19},  {"AE03", 20},  {"AE04", 21},  {"AE05", 23},
    {"AE06", 22},  {"AE07", 26},  {"AE08", 28},  {"AE09", 25},  {"AE10", 29},  {"AE11", 27},
    {"AE12", 24},  {"BKSP", 51},  {"TAB", 48},   {"AD01", 12},  {"AD02", 13},  {"AD03", 14},
    {"AD04", 15},  {"AD05", 17},  {"AD06", 16},  {"AD07", 32},  {"AD08", 34},  {"AD09", 31},
    {"AD10", 35},  {"AD11", 33},  {"AD12", 30},  {"BKSL", 42},  {"AC12", 42},  {"CAPS", 57},
    {"AC01", 0},   {"AC02", 1},   {"AC03", 2},   {"AC04", 3},   {"AC05", 5},   {"AC06", 4},
    {"AC07", 38},  {"AC08", 40},  {"AC09", 37},  {"AC10", 41},  {"AC11", 39},  {"RTRN", 36},
    {"LFSH", 56},  {"LSGT", 10},  {"AB01", 6},   {"AB02", 7},   {"AB03", 8},   {"AB04", 9},
    {"AB05", 11},  {"AB06", 45},  {"AB07", 46},  {"AB08", 43},  {"AB09", 47},  {"AB10", 44},
    {"RTSH", 60},  {"LCTL", 59},  {"LWIN", 58},  {"LALT", 55},  {"SPCE", 49},  {"RALT", 54},
    {"RWIN", 61},  {"RCTL", 62},  {"ESC", 53},   {"FK01", 122}, {"FK02", 120}, {"FK03", 99},
    {"FK04", 118}, {"FK05", 96},  {"FK06", 97},  {"FK07", 98},  {"FK08", 100}, {"FK09", 101},
    {"FK10", 109}, {"FK11", 103}, {"FK12", 111}, {"INS", 114},  {"DELE", 117}, {"HOME", 115},
    {"END", 119},  {"PGUP", 116}, {"PGDN", 121}, {"UP", 126},   {"DOWN", 125}, {"LEFT", 123},
    {"RGHT", 124}, {"NMLK", 71},  {"KPDV", 75},  {"KPMU", 67},  {"KPSU", 78},  {"KPAD", 69},
    {"KPEN", 76},  {"KPDL", 65},  {"KPEQ", 81},  {"KP0", 82},   {"KP1", 83},   {"KP2", 84},
    {"KP3", 85},   {"KP4", 86},   {"KP5", 87},   {"KP6", 88},   {"KP7", 89},   {"KP8", 91},
    {"KP9", 92},
};

bool in(const std::vector<std::uint8_t>& row, const std::array<std::string, 256>& names,
        std::string_view a, std::string_view b) {
    return std::any_of(row.begin(), row.end(),
                       [&](std::uint8_t k) { return k && (names[k] == a || names[k] == b); });
}

}  // namespace

std::optional<std::int64_t> X11KeyMap::virtualKeyForName(std::string_view name) {
    for (const Place& p : kPlaces)
        if (name == p.name) return p.code;
    return std::nullopt;
}

std::optional<X11KeyMap> X11KeyMap::read(xcb_connection_t* c, double timeout) {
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
        keyNames[k].assign(n, strnlen(n, 4));
    }

    std::array<std::vector<std::uint8_t>, 8> rows;
    const int per = mods->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    if (xcb_get_modifier_mapping_keycodes_length(mods.get()) < per * 8) return std::nullopt;
    for (int row = 0; row < 8; ++row)
        rows[static_cast<std::size_t>(row)].assign(codes + row * per, codes + (row + 1) * per);
    return X11KeyMap(keyNames, rows);
}

X11KeyMap::X11KeyMap(const std::array<std::string, 256>& names,
                     const std::array<std::vector<std::uint8_t>, 8>& modifierRows) {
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
        for (std::string_view name : {left, right})
            for (std::size_t row = 3; row < 8; ++row)  // Shift, Lock, Control are fixed
                if (in(modifierRows[row], names, name, name))
                    return static_cast<std::uint16_t>(1u << row);
        return 0;
    };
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

std::uint16_t X11KeyMap::xModifiers(std::uint64_t flags) const {
    std::uint16_t m = 0;
    if (flags & kFlagShift) m |= XCB_MOD_MASK_SHIFT;
    if (flags & kFlagControl) m |= XCB_MOD_MASK_CONTROL;
    if (flags & kFlagCommand) m |= command_;
    if (flags & kFlagAlternate) m |= option_;
    return m;
}

}  // namespace pennik
