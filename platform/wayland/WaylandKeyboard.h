#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/KeySource.h"
#include "platform/wayland/WaylandKeyMap.h"

namespace pennik {

// What the key tap makes of the compositor's keyboard events (wl_keyboard) and of the
// compositor's binding asking for a list: events for the key decision, in the Mac's terms.
// No connection of its own: the tap feeds it on its thread, with the time of each event
// (seconds on the clock key repeat is timed by).
//
// A modifier key's press or release reads as flags changed once the compositor tells the
// modifiers after it, before the next key; other keys as key down and up with the flags and
// the character of that moment. Keys already down when the keyboard comes (the binding's own
// Tab) hand on nothing: their press went to the compositor's binding, not to us. Held keys
// repeat after the compositor's delay at its rate, until their release or the keyboard leaves.
class WaylandKeyboard {
  public:
    // Which list the compositor's binding asked for.
    enum class Open { forward, backward, sameApp, sticky };

    // What opens a list: the hold key's flag and the trigger keys (Tab, then the key above it).
    struct Triggers {
        std::uint64_t hold = kFlagCommand;
        std::vector<std::int64_t> keys{48, 50};
    };

    explicit WaylandKeyboard(TapCallback callback) : callback_(std::move(callback)) {}

    // Events off while disabled: the tap hands on nothing.
    void setEnabled(bool on) { enabled_ = on; }

    // wl_keyboard's events. Key codes are evdev codes, as the compositor sends them.
    void keymap(std::unique_ptr<WaylandKeyMap> map);
    void enter(const std::vector<std::uint32_t>& keys);
    void leave();
    void key(std::uint32_t evdev, bool pressed, double now);
    void modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                   std::uint32_t group);
    void repeatInfo(std::int32_t rate, std::int32_t delayMs);

    // The binding asked for a list: the chord as if pressed. While a list is open only the
    // trigger key goes on (the chord is held). False when the request names no trigger key
    // (same application, with no second trigger key told).
    bool request(Open kind, const Triggers& triggers, bool listOpen);

    // When the held key repeats next (nothing: no key repeats), and the repeats due by `now`.
    std::optional<double> repeatDue() const {
        return repeatKey_ ? std::optional(due_) : std::nullopt;
    }
    void repeat(double now);

    // The flags as last handed on; whether the keyboard is ours now.
    std::uint64_t flags() const { return flags_; }
    bool focused() const { return focused_; }
    const WaylandKeyMap* map() const { return map_.get(); }

    // Told after each flags change handed on from the compositor's modifiers, with the
    // seconds from the event's arrival to the callback's return.
    std::function<void(double)> onFlagsTimed;

  private:
    void deliver(std::uint32_t type, const KeyEvent& event);
    void stopRepeat() { repeatKey_ = 0; }

    TapCallback callback_;
    std::unique_ptr<WaylandKeyMap> map_;
    bool enabled_ = true;
    bool focused_ = false;
    std::uint64_t flags_ = 0;
    std::int64_t lastModifier_ = 0;  // the modifier key the next flags change comes from
    std::int32_t rate_ = 25;         // repeats a second; 0: none
    double delay_ = 0.6;             // seconds
    std::uint32_t repeatKey_ = 0;    // XKB key code; 0: none
    double due_ = 0;
};

}  // namespace pennik
