/*
 * Compiles an XKB keymap with xkbcommon, works out two per-key tables from it once, and then
 * answers questions about keys from those tables and one live state. Both factories go through
 * build() and hand out a map only when it succeeds, so the other methods use the keymap and state
 * without null checks. After that setModifiers() is what moves the live state, and flags() and
 * character() read it, so the modifiers must be set before the key they apply to.
 */
#include "platform/wayland/WaylandKeyMap.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

#include "platform/KeySource.h"
#include "platform/linux/XkbKeyPlaces.h"

namespace pennik {

namespace {

xkb_context* newContext() {
    // The compositor's keymap is whole: no include path or environment is read for it.
    xkb_context* c = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    // A keymap that does not compile is the tap's own log line, not stderr's.
    if (c) xkb_context_set_log_level(c, XKB_LOG_LEVEL_CRITICAL);
    return c;
}

}  // namespace

std::unique_ptr<WaylandKeyMap> WaylandKeyMap::fromText(std::string_view text) {
    std::unique_ptr<WaylandKeyMap> map(new WaylandKeyMap);
    map->context_ = newContext();
    // An early return is enough here: the destructor skips the pointers that were never filled.
    if (!map->context_) return nullptr;
    // The text may end in its terminating zero, which the parser does not want.
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    map->keymap_ =
        xkb_keymap_new_from_buffer(map->context_, text.data(), text.size(),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!map->keymap_ || !map->build()) return nullptr;
    return map;
}

// Unlike fromText(), this needs the rules files on xkbcommon's default include path, which
// newContext() leaves in place.
std::unique_ptr<WaylandKeyMap> WaylandKeyMap::fromNames(const std::string& layouts,
                                                        const std::string& variants,
                                                        const std::string& options) {
    std::unique_ptr<WaylandKeyMap> map(new WaylandKeyMap);
    map->context_ = newContext();
    if (!map->context_) return nullptr;
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), variants.c_str(),
                               options.c_str()};
    map->keymap_ = xkb_keymap_new_from_names(map->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!map->keymap_ || !map->build()) return nullptr;
    return map;
}

WaylandKeyMap::~WaylandKeyMap() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

bool WaylandKeyMap::build() {
    state_ = xkb_state_new(keymap_);
    if (!state_) return false;
    auto maskOf = [&](const char* name) -> std::uint32_t {
        const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap_, name);
        // Index 3 gives the mask 8. A modifier the keymap lacks gives 0, which matches nothing in
        // flags(), and the bound keeps the shift within 32 bits.
        return i == XKB_MOD_INVALID || i >= 32 ? 0 : 1u << i;
    };
    shift_ = maskOf(XKB_MOD_NAME_SHIFT);
    control_ = maskOf(XKB_MOD_NAME_CTRL);
    alt_ = maskOf(XKB_MOD_NAME_ALT);
    super_ = maskOf(XKB_MOD_NAME_LOGO);
    lock_ = maskOf(XKB_MOD_NAME_CAPS);
    const std::uint32_t meaningful = shift_ | control_ | alt_ | super_ | lock_;

    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    // One entry more than the highest code, so that code is itself a valid index: a maximum of 255
    // needs 256 entries.
    virtual_.assign(last + 1, 0);
    modifier_.assign(last + 1, false);
    xkb_state* probe = nullptr;
    for (xkb_keycode_t k = 0; k <= last; ++k) {
        const char* name = xkb_keymap_key_get_name(keymap_, k);
        // A key without a name or a place still gets a code no other key has: key code 200 becomes
        // 1200.
        virtual_[k] = (name ? virtualKeyForXkbName(name) : std::nullopt)
                          .value_or(kUnplaced + static_cast<std::int64_t>(k));
        // A key is a modifier key when pressing it alone changes the modifiers the flags read.
        if (!probe) probe = xkb_state_new(keymap_);
        // The trial presses go to a state of their own, so none of them shows up in state_.
        if (!probe) return false;
        xkb_state_update_key(probe, k, XKB_KEY_DOWN);
        if (xkb_state_serialize_mods(probe, XKB_STATE_MODS_EFFECTIVE) & meaningful) {
            modifier_[k] = true;
            xkb_state_unref(probe);  // a lock may stay set: start the next key afresh
            probe = nullptr;
        } else {
            xkb_state_update_key(probe, k, XKB_KEY_UP);
            // Releasing a key can leave something behind, such as a latch, a switched layout or a
            // lock outside the meaningful masks (Num Lock). The next key would then be judged with
            // it, so the probe is replaced; a probe back at zero is reused.
            if (xkb_state_serialize_mods(probe, XKB_STATE_MODS_EFFECTIVE) != 0 ||
                xkb_state_serialize_layout(probe, XKB_STATE_LAYOUT_EFFECTIVE) != 0) {
                xkb_state_unref(probe);
                probe = nullptr;
            }
        }
    }
    if (probe) xkb_state_unref(probe);
    return true;
}

bool WaylandKeyMap::repeats(std::uint32_t xkbKey) const {
    return xkb_keymap_key_repeats(keymap_, xkbKey) != 0;
}

std::optional<std::uint32_t> WaylandKeyMap::keyByName(std::string_view name) const {
    // The view need not end in a zero, which the C call relies on, hence the copy.
    const std::string n(name);
    const xkb_keycode_t k = xkb_keymap_key_by_name(keymap_, n.c_str());
    if (k == XKB_KEYCODE_INVALID) return std::nullopt;
    return k;
}

void WaylandKeyMap::setModifiers(std::uint32_t depressed, std::uint32_t latched,
                                 std::uint32_t locked, std::uint32_t group) {
    // The masks replace the previous ones outright. The group goes in as the locked layout with
    // the other two layouts at 0, so it alone decides the effective layout.
    xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

std::uint64_t WaylandKeyMap::flags() const {
    // Effective joins held, latched and locked modifiers, so Caps Lock counts after its key is up.
    // With Shift at 1 and Alt at 8, a value of 9 gives kFlagShift and kFlagCommand.
    const std::uint32_t m = xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE);
    std::uint64_t f = 0;
    if (m & shift_) f |= kFlagShift;
    if (m & lock_) f |= kFlagCapsLock;
    if (m & control_) f |= kFlagControl;
    if (m & alt_) f |= kFlagCommand;
    if (m & super_) f |= kFlagAlternate;
    return f;
}

char32_t WaylandKeyMap::character(std::uint32_t xkbKey) const {
    // The keysym at the key's level and group, as the X11 tap reads it: a held Control must
    // not turn letters into control characters.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, xkbKey);
    // Also the answer for a key with several keysyms at this level; the conversion below gives 0
    // for a keysym without a character.
    if (sym == XKB_KEY_NoSymbol) return 0;
    return xkb_keysym_to_utf32(sym);
}

std::uint32_t WaylandKeyMap::mask(std::string_view modifierName) const {
    const std::string n(modifierName);
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap_, n.c_str());
    return i == XKB_MOD_INVALID || i >= 32 ? 0 : 1u << i;
}

std::string WaylandKeyMap::text() const {
    char* t = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!t) return {};
    std::string out(t);
    // The string belongs to the caller and comes from malloc, so it is copied first and released
    // with free.
    std::free(t);
    return out;
}

}  // namespace pennik
