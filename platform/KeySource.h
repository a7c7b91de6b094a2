#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pennik {

// Event types, numbered as the Mac's event services number them, so that the Mac's tap
// hands them on as they are.
inline constexpr std::uint32_t kKeyDown = 10;
inline constexpr std::uint32_t kKeyUp = 11;
inline constexpr std::uint32_t kFlagsChanged = 12;
inline constexpr std::uint32_t kTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t kTapDisabledByUserInput = 0xFFFFFFFF;

// Modifier bits, the Mac's event flags; on a PC keyboard Command is Alt and Alternate
// (the Mac's Option) is Super, as the keys sit (see platform/x11/X11KeyMap).
inline constexpr std::uint64_t kFlagShift = 0x20000;
inline constexpr std::uint64_t kFlagControl = 0x40000;
inline constexpr std::uint64_t kFlagAlternate = 0x80000;
inline constexpr std::uint64_t kFlagCommand = 0x100000;

// What the tap reads of one event: key code (field 9), flags, auto-repeat (field 8).
// `character`: what the active layout types with the key at the event's shift level and
// group, 0 when the source does not know (the Mac's taps read only the key code).
struct KeyEvent {
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
    bool autorepeat = false;
    char32_t character = 0;
};

// The tap callback: returns true to pass the event on, false to swallow it.
// For the disabled notices the event carries nothing and is always passed.
using TapCallback = std::function<bool(std::uint32_t type, const KeyEvent& event)>;

// One installed system-wide key tap (the event-tap port). run() on the
// thread that serves it, enable() on any thread, invalidate() on the main
// thread.
class EventTap {
  public:
    virtual ~EventTap() = default;
    // Serve the tap on the calling thread (its run loop) until invalidate().
    // Events that arrive before run() wait at the tap, so enabling first is safe.
    virtual void run() = 0;
    virtual void enable(bool on) = 0;  // CGEventTapEnable
    // CFMachPortInvalidate. run() then returns promptly, also from an idle
    // wait: stop() joins the serving thread on the main thread.
    virtual void invalidate() = 0;

    // A source that sees only the keys it asks for also needs to know
    // whether a list is open; the Mac's taps see every key and ignore it.
    // A list is open (every key must reach the tap until it closes) or
    // closed (give the keyboard back at once). Told in the order the list
    // opens and closes: from the callback on the tap's thread, or from the
    // main thread when the switcher closes the list.
    virtual void setListOpen(bool open) { (void)open; }
};

// The global key-event source (Quartz event services). createTap on the main
// thread, flagsState on any thread. The callback runs on the serving thread.
class KeySource {
  public:
    virtual ~KeySource() = default;
    // CGEventTapCreate at the session, head insert, active (may drop events),
    // for the event types in `eventMask`; null when the tap cannot be created.
    virtual std::unique_ptr<EventTap> createTap(std::uint64_t eventMask, TapCallback callback) = 0;
    // CGEventSourceFlagsState(combined session state): the modifiers held now.
    virtual std::uint64_t flagsState() = 0;

    // The chords that open a list, for a source that sees only the keys it
    // asks for (the Mac's sees every key and ignores this): the hold key's
    // flag bit with each trigger key (virtual key codes). Told before the
    // tap is created, so a chord that cannot be had fails the creation, and
    // again on every re-read of the hold key: each call asks a live tap for
    // the chords afresh, also when they did not change. Main thread.
    virtual void setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) {
        (void)holdFlag;
        (void)keys;
    }
    // The chords the latest tap creation could not have because another
    // program holds them (a window manager's own switcher), named for the
    // user ("Alt+Tab"); empty when it had them all. Any thread.
    virtual std::vector<std::string> refusedChords() { return {}; }
    // Ask a live tap to try the refused chords again now (the window manager was
    // just told to free them); a tap also retries on its own. Any thread.
    virtual void retryChords() {}
};

}  // namespace pennik
