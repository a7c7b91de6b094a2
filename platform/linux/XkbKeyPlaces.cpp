/*
 * Translates an XKB key name into the Mac virtual key code of the same physical place, by a linear
 * scan of a constant table. The names stand for positions, not letters: AD01 gives 12 whether the
 * layout puts Q or A there.
 */
#include "platform/linux/XkbKeyPlaces.h"

namespace pennik {

namespace {

struct Place {
    const char* name;
    // Zero is a real code (AC01), so it cannot serve as a mark for "no key"; the lookup returns an
    // optional instead.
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

}  // namespace

// The whole name must match, with case. A fixed four-byte name has to lose its padding first:
// "TAB" followed by a NUL byte does not equal "TAB". Going back from code to name would be
// ambiguous, as BKSL and AC12 both give 42.
std::optional<std::int64_t> virtualKeyForXkbName(std::string_view name) {
    for (const Place& p : kPlaces)
        if (name == p.name) return p.code;
    return std::nullopt;
}

}  // namespace pennik
