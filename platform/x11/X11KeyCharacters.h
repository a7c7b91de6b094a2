#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pennik {

// What the active layout types with a key: the keysym of the key's group and shift level as
// the server's keyboard description gives it (read with xkbcommon), as one character. The
// key tap reads keys by their place, which the two-set search needs; this is the other reading,
// the one a German, French or Dvorak user means.
class X11KeyCharacters {
  public:
    // The keyboard's layout as the server has it now; null when it cannot be read. `c` must
    // already use XKB.
    static std::unique_ptr<X11KeyCharacters> read(xcb_connection_t* c);
    ~X11KeyCharacters();
    X11KeyCharacters(const X11KeyCharacters&) = delete;
    X11KeyCharacters& operator=(const X11KeyCharacters&) = delete;

    // The character key code `keycode` types under the core event state `state` (modifiers,
    // and XKB's group in bits 13-14); 0 when it types none (a dead key, a function key).
    char32_t character(std::uint8_t keycode, std::uint16_t state) const;

  private:
    X11KeyCharacters() = default;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

}  // namespace pennik
