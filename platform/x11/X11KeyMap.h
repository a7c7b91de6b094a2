#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennik {

// X key codes and modifier bits in the Mac's terms, by physical position.
//
// Each X key code has an XKB key name that says where the key sits ("TAB",
// "TLDE" left of 1, "AC01" where A is on a US board), whatever the layout:
// a Korean or a French layout maps to the same virtual key codes, so the key
// decision's tables are the same on every backend. Keys without a place on
// the Mac's ANSI board get codes of their own from kUnplaced up.
//
// Modifiers: Shift and Control are themselves; the key beside the space bar
// (LALT, RALT) is Command and the key left of it (LWIN, RWIN) is Option, as
// on the Mac keyboard. Their X modifier bits are read from the server's
// modifier mapping (Mod1 and Mod4 on a default server); Lock is Caps Lock.
class X11KeyMap {
  public:
    static constexpr std::int64_t kUnplaced = 1000;  // + the X key code

    // The Mac's virtual key code for an XKB key name; nothing when it has none.
    static std::optional<std::int64_t> virtualKeyForName(std::string_view name);

    // The server's key names (XKB) and modifier mapping, read on `c` (XKB
    // already in use there), each reply waited for at most `timeout` seconds.
    static std::optional<X11KeyMap> read(xcb_connection_t* c, double timeout);

    X11KeyMap() = default;
    // `names[k]`: the XKB name of key code k (empty when none).
    // `modifierRows`: the modifier mapping, 8 rows (Shift, Lock, Control,
    // Mod1-Mod5) of key codes each (0 = empty slot).
    X11KeyMap(const std::array<std::string, 256>& names,
              const std::array<std::vector<std::uint8_t>, 8>& modifierRows);

    std::int64_t virtualKey(std::uint8_t keycode) const { return virtual_[keycode]; }
    // Every X key code at the place of a virtual key code (several boards
    // have two keys for one place, none for some).
    std::vector<std::uint8_t> keycodes(std::int64_t virtualKey) const;

    // The Mac flags of an X modifier state.
    std::uint64_t flags(std::uint16_t state) const;
    // The X modifier bits of Mac flags (Shift, Control, Option, Command).
    std::uint16_t xModifiers(std::uint64_t flags) const;
    // The X modifier bits key code `keycode` sets (0: not a modifier key).
    std::uint16_t modifierBits(std::uint8_t keycode) const { return modBits_[keycode]; }

    std::uint16_t commandMask() const { return command_; }
    std::uint16_t optionMask() const { return option_; }
    std::uint16_t numLockMask() const { return numLock_; }

  private:
    std::array<std::int64_t, 256> virtual_{};
    std::array<std::uint16_t, 256> modBits_{};
    std::uint16_t command_ = 0;
    std::uint16_t option_ = 0;
    std::uint16_t numLock_ = 0;
};

}  // namespace pennik
