#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pennik {

// Event types (CGEventType).
inline constexpr std::uint32_t kCGEventKeyDown = 10;
inline constexpr std::uint32_t kCGEventKeyUp = 11;
inline constexpr std::uint32_t kCGEventFlagsChanged = 12;
inline constexpr std::uint32_t kCGEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t kCGEventTapDisabledByUserInput = 0xFFFFFFFF;

// Modifier bits (CGEventFlags).
inline constexpr std::uint64_t kCGEventFlagMaskShift = 0x20000;
inline constexpr std::uint64_t kCGEventFlagMaskControl = 0x40000;
inline constexpr std::uint64_t kCGEventFlagMaskAlternate = 0x80000;
inline constexpr std::uint64_t kCGEventFlagMaskCommand = 0x100000;

// What the tap reads of one event: key code (field 9), flags, auto-repeat (field 8).
struct KeyEvent {
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
    bool autorepeat = false;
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
};

}  // namespace pennik
