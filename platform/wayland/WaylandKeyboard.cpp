#include "platform/wayland/WaylandKeyboard.h"

#include <chrono>

namespace pennik {

namespace {

constexpr std::uint32_t kEvdevOffset = 8;  // XKB key code = evdev code + 8
// The places of the left Alt and Super keys, which hold a chord.
constexpr std::int64_t kCommandKey = 55;
constexpr std::int64_t kOptionKey = 58;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void WaylandKeyboard::deliver(std::uint32_t type, const KeyEvent& event) {
    if (enabled_ && callback_) callback_(type, event);
}

void WaylandKeyboard::keymap(std::unique_ptr<WaylandKeyMap> map) {
    // A new keyboard (another device typed): a key repeating on the old one stops.
    map_ = std::move(map);
    stopRepeat();
}

void WaylandKeyboard::enter(const std::vector<std::uint32_t>& keys) {
    // The keys held as the keyboard comes were pressed for someone else (the binding's own
    // Tab): they hand on nothing, and their releases go to the decision like any other. The
    // modifiers event that follows tells the flags.
    (void)keys;
    focused_ = true;
    lastModifier_ = 0;
    stopRepeat();
}

void WaylandKeyboard::leave() {
    focused_ = false;
    stopRepeat();
}

void WaylandKeyboard::key(std::uint32_t evdev, bool pressed, double now) {
    if (!map_ || !enabled_) return;
    const std::uint32_t k = evdev + kEvdevOffset;
    if (map_->isModifier(k)) {
        // Its flags come with the modifiers event that follows.
        lastModifier_ = map_->virtualKey(k);
        if (pressed) stopRepeat();
        return;
    }
    KeyEvent event;
    event.keyCode = map_->virtualKey(k);
    event.flags = flags_;
    if (pressed) {
        event.character = map_->character(k);
        if (rate_ > 0 && map_->repeats(k)) {
            repeatKey_ = k;
            due_ = now + delay_;
        } else {
            stopRepeat();
        }
        deliver(kKeyDown, event);
    } else {
        if (repeatKey_ == k) stopRepeat();
        deliver(kKeyUp, event);
    }
}

void WaylandKeyboard::modifiers(std::uint32_t depressed, std::uint32_t latched,
                                std::uint32_t locked, std::uint32_t group) {
    if (!map_) return;
    const double arrived = onFlagsTimed ? steadyNow() : 0;
    map_->setModifiers(depressed, latched, locked, group);
    const std::uint64_t flags = map_->flags();
    if (flags == flags_) return;
    flags_ = flags;
    KeyEvent event;
    event.keyCode = lastModifier_;
    event.flags = flags;
    deliver(kFlagsChanged, event);
    if (onFlagsTimed) onFlagsTimed(steadyNow() - arrived);
}

void WaylandKeyboard::repeatInfo(std::int32_t rate, std::int32_t delayMs) {
    rate_ = rate < 0 ? 0 : rate;
    delay_ = delayMs < 0 ? 0 : delayMs / 1000.0;
    if (rate_ == 0) stopRepeat();
}

void WaylandKeyboard::repeat(double now) {
    if (!repeatKey_ || !map_ || now < due_) return;
    const double period = 1.0 / rate_;
    KeyEvent event;
    event.keyCode = map_->virtualKey(repeatKey_);
    event.flags = flags_;
    event.autorepeat = true;
    event.character = map_->character(repeatKey_);
    // One repeat per wake-up: a late thread does not make up for lost time in a burst.
    due_ += period;
    if (due_ <= now) due_ = now + period;
    deliver(kKeyDown, event);
}

bool WaylandKeyboard::request(Open kind, const Triggers& triggers, bool listOpen) {
    const std::size_t which = kind == Open::sameApp ? 1 : 0;
    if (which >= triggers.keys.size()) return false;
    std::uint64_t flags = triggers.hold;
    if (kind == Open::backward) flags |= kFlagShift;
    if (kind == Open::sticky) flags |= kFlagControl;
    KeyEvent event;
    event.keyCode = triggers.keys[which];
    event.flags = flags;
    if (!listOpen) {
        // Until the keyboard comes, the chord counts as held: the modifiers at its arrival
        // say otherwise if the hold key was let go meanwhile.
        flags_ = flags;
        KeyEvent held;
        held.keyCode = triggers.hold == kFlagAlternate ? kOptionKey : kCommandKey;
        held.flags = flags;
        deliver(kFlagsChanged, held);
    }
    deliver(kKeyDown, event);
    return true;
}

}  // namespace pennik
