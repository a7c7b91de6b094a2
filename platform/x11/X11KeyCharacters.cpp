#include "platform/x11/X11KeyCharacters.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace pennik {

std::unique_ptr<X11KeyCharacters> X11KeyCharacters::read(xcb_connection_t* c) {
    std::unique_ptr<X11KeyCharacters> out(new X11KeyCharacters);
    out->context_ = xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!out->context_) return nullptr;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0) return nullptr;
    out->keymap_ =
        xkb_x11_keymap_new_from_device(out->context_, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!out->keymap_) return nullptr;
    // The state only ever holds one event's modifiers and group, set afresh for each key.
    out->state_ = xkb_state_new(out->keymap_);
    if (!out->state_) return nullptr;
    return out;
}

X11KeyCharacters::~X11KeyCharacters() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

char32_t X11KeyCharacters::character(std::uint8_t keycode, std::uint16_t state) const {
    // The event's state is the server's effective one: all of it goes in as held.
    const xkb_layout_index_t group = (state >> 13) & 3;
    xkb_state_update_mask(state_, state & 0xFF, 0, 0, 0, 0, group);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
    if (sym == XKB_KEY_NoSymbol) return 0;
    return xkb_keysym_to_utf32(sym);
}

}  // namespace pennik
