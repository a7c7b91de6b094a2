#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pennik {

// The compositor's keyboard description in the Mac's terms, by physical position.
//
// A key's XKB key code (the evdev code + 8) has an XKB name saying where it sits ("TAB",
// "AB01" where Z is on a US board), whatever the layout, so Korean, German and US layouts give
// the key decision the same virtual key codes (see XkbKeyPlaces). Keys without a place on the
// Mac's board get codes of their own from kUnplaced up, as on X11.
//
// The modifier state is the compositor's (wl_keyboard.modifiers): Shift and Control are
// themselves, Alt (Mod1) is Command and Super (Mod4) is Option, as on X11. The character of a
// key is what the active layout types with it at the current level and group.
class WaylandKeyMap {
  public:
    static constexpr std::int64_t kUnplaced = 1000;  // + the XKB key code
    static constexpr std::uint64_t kFlagCapsLock = 0x10000;

    // A keymap as wl_keyboard.keymap hands it over (the text format, v1); null when it does
    // not compile.
    static std::unique_ptr<WaylandKeyMap> fromText(std::string_view text);
    // A keymap made from names (evdev rules, pc105), e.g. layouts "us,kr,de"; null when the
    // names do not compile.
    static std::unique_ptr<WaylandKeyMap> fromNames(const std::string& layouts,
                                                    const std::string& variants = {},
                                                    const std::string& options = {});
    ~WaylandKeyMap();
    WaylandKeyMap(const WaylandKeyMap&) = delete;
    WaylandKeyMap& operator=(const WaylandKeyMap&) = delete;

    std::int64_t virtualKey(std::uint32_t xkbKey) const {
        return xkbKey < virtual_.size() ? virtual_[xkbKey] : kUnplaced + xkbKey;
    }
    // Whether pressing the key changes the modifiers (then it reads as flags changed).
    bool isModifier(std::uint32_t xkbKey) const {
        return xkbKey < modifier_.size() && modifier_[xkbKey];
    }
    bool repeats(std::uint32_t xkbKey) const;
    // The XKB key code of a key name ("TAB"), for tests and tools.
    std::optional<std::uint32_t> keyByName(std::string_view name) const;

    // wl_keyboard.modifiers: the state every later key reads.
    void setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                      std::uint32_t group);
    // The Mac flags of the effective modifiers.
    std::uint64_t flags() const;
    // What the key types now; 0 when it types no character (a function key, a dead key).
    char32_t character(std::uint32_t xkbKey) const;
    // The masks of the compositor's modifiers, and the keymap as a compositor sends it, for
    // the events of tests and tools.
    std::uint32_t mask(std::string_view modifierName) const;
    std::string text() const;

  private:
    WaylandKeyMap() = default;
    bool build();

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::vector<std::int64_t> virtual_;
    std::vector<bool> modifier_;
    std::uint32_t shift_ = 0, control_ = 0, alt_ = 0, super_ = 0, lock_ = 0;
};

}  // namespace pennik
