#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/KeySource.h"
#include "platform/Log.h"
#include "platform/wayland/WaylandEventTap.h"
#include "platform/wayland/WaylandKeyboard.h"

namespace pennik {

// The global key source on a Wayland compositor. No client may take a chord there: the chord
// is a binding in the compositor's configuration that runs `pennik --open` (or one of its
// siblings), which reaches requestOpen(). Each tap (WaylandEventTap) has a connection of its
// own on the "KeyTap" thread and the keyboard only while a list is open.
//
// flagsState() is the tap's view: the keyboard's modifiers while the list's surface has the
// keyboard; the chord of the last request while the keyboard is still on its way; and the
// hold key up once it has not come within kFocusBound (the compositor refused the surface),
// so the release watchdog closes the list.
class WaylandKeySource : public KeySource {
  public:
    using Open = WaylandKeyboard::Open;  // forward, backward, sameApp, sticky

    // How long after the keyboard surface was asked for the chord still counts as held
    // without the keyboard.
    static constexpr double kFocusBound = 0.5;

    WaylandKeySource(Dispatch& dispatch, Log& log, std::string display);  // empty: $WAYLAND_DISPLAY
    ~WaylandKeySource() override;

    std::unique_ptr<EventTap> createTap(std::uint64_t eventMask, TapCallback callback) override;
    std::uint64_t flagsState() override;
    // The hold key's flag and the trigger keys, for requestOpen: the compositor holds the
    // chords themselves, so none is refused and every one counts as held.
    void setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) override;

    // The compositor's binding asked for a list. Main thread; the tap thread hands the key
    // decision the chord.
    void requestOpen(Open kind);
    // How many requests came so far (the launch notice asks for a binding while none has).
    std::uint64_t requests() const { return requests_.load(std::memory_order_acquire); }

    // Told on the tap thread after each change of the modifiers handed on, with the seconds
    // from the compositor's modifiers event to the callback's return (the release's path).
    // Before the tap is created.
    void setFlagsTiming(std::function<void(double)> timed);

    // Whether the open list's keyboard surface has the keyboard now (for tests). Any thread.
    bool hasKeyboard();

  private:
    class Tap;

    Dispatch& dispatch_;
    Log& log_;
    std::string display_;
    std::shared_ptr<WaylandEventTap::Shared> shared_ = std::make_shared<WaylandEventTap::Shared>();
    std::mutex mu_;  // guards live_
    std::vector<WaylandEventTap*> live_;
    std::atomic<std::uint64_t> requests_{0};
};

}  // namespace pennik
