#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KeySource.h"
#include "platform/Log.h"
#include "platform/x11/X11EventTap.h"
#include "platform/x11/X11KeyMap.h"

namespace pennik {

// The global key source on X11. Each tap (X11EventTap) has a connection of
// its own on the "KeyTap" thread; the source keeps one more, only for
// flagsState(), which reads the modifiers from the XKB state. Chords told
// before a tap is created are grabbed by its creation, each on its own: one
// another client holds (often the window manager's own Alt+Tab) is left out,
// named in a log line with the window manager, and tried again by the tap
// until it is had.
class X11KeySource : public KeySource {
  public:
    explicit X11KeySource(Log& log, std::string display = {});  // empty: $DISPLAY
    ~X11KeySource() override;

    std::unique_ptr<EventTap> createTap(std::uint64_t eventMask, TapCallback callback) override;
    std::uint64_t flagsState() override;
    void setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) override;
    std::vector<std::string> refusedChords() override;
    bool holdsChord(std::int64_t key) override;
    void setOnChordsChanged(std::function<void()> changed) override;
    void retryChords() override;

    // The server time of the last key event a tap saw; 0 before any. Any thread.
    std::uint32_t lastKeyTime() const { return keyTime_->load(std::memory_order_acquire); }

    // How often the live taps grabbed their chords so far (for tests: a
    // re-read of the hold key shows here once it took effect).
    std::uint64_t grabRounds() const;
    // News of the window manager's reloads the live taps heard (for tests).
    std::uint64_t reloadsHeard() const;

    // How long flagsState() waits for the server.
    static constexpr double kReplyTimeout = 0.5;

  private:
    struct Registry;  // the live taps, shared with them
    class Tap;

    Log& log_;
    std::string display_;
    std::shared_ptr<Registry> registry_;
    std::shared_ptr<std::atomic<std::uint32_t>> keyTime_ =
        std::make_shared<std::atomic<std::uint32_t>>(0);
    std::mutex stateMu_;  // guards the state connection
    xcb_connection_t* state_ = nullptr;
};

}  // namespace pennik
