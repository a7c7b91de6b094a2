#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/KeySource.h"
#include "platform/Log.h"
#include "platform/x11/X11KeyCharacters.h"
#include "platform/x11/X11KeyMap.h"

namespace pennik {

// The key tap on X11: a connection of its own, served by run() on the
// program's "KeyTap" thread, so no key ever waits for the main side.
//
// X shows a client only the keys it grabs. The tap grabs the chords that
// open a list on the root window, passively and synchronously: the hold
// modifier with each trigger key, also with Shift, Control or both, each
// with every Lock / NumLock combination (so Caps Lock never hides a chord).
// Such a press freezes the keyboard until the tap answers: a swallowed key
// is answered by taking the keyboard (an active grab) and letting the queue
// go on to the tap; a passed key is replayed to the focused client as if it
// had never been grabbed. While a list is open the tap holds the active
// grab and sees every key; it gives the keyboard back as soon as it hears
// the list closed.
//
// Key codes and modifiers reach the callback in the Mac's terms, by
// physical position (X11KeyMap), each key with the character the active
// layout types with it (X11KeyCharacters): a modifier key's press or release is a
// flags-changed event carrying the modifiers after it; with XKB's detectable
// auto-repeat a press of a key already down is a repeat.
//
// The keyboard never stays frozen: a callback that has not answered within
// kAnswerBound is answered for it (the key is replayed), and until it
// returns every grab is dropped. The tap then counts as disabled by a
// time-out, as the Mac's do: the callback gets the notice and re-enables it.
// A keyboard mapping change re-reads the keys and grabs again.
class X11EventTap : public EventTap {
  public:
    struct Chords {
        std::uint64_t hold = kFlagCommand;
        std::vector<std::int64_t> keys;  // virtual key codes
    };

    static constexpr double kAnswerBound = 0.25;  // seconds
    // How long a broken connection waits for the program to end the tap
    // before it says so itself.
    static constexpr double kServerLossBound = 2;  // seconds

    // Opens the connection (`display` empty: $DISPLAY) and grabs the chords.
    // Null, with log lines saying why, when the server cannot be reached or
    // lacks XKB, or when another client holds one of the chords (their names
    // then in `refused`, when given).
    static std::unique_ptr<X11EventTap> create(const std::string& display, std::uint64_t eventMask,
                                               TapCallback callback, Chords chords, Log& log,
                                               std::vector<std::string>* refused = nullptr);
    ~X11EventTap() override;

    void run() override;
    void enable(bool on) override;
    void invalidate() override;
    void setListOpen(bool open) override;
    // New chords from the source: grabbed afresh (on the tap's thread once it runs).
    void setChords(Chords chords);
    // Where the server time of every key event goes, before the callback hears of it
    // (a focus request carries the time of the key that asked for it). Before run().
    void reportKeyTimes(std::shared_ptr<std::atomic<std::uint32_t>> sink) {
        keyTime_ = std::move(sink);
    }

    // For tests: the chords grabbed now, as (X modifiers, key code) pairs.
    std::size_t grabCount() const;
    bool holdsKeyboard() const;
    // How often the chords were grabbed (afresh) so far.
    std::uint64_t grabRounds() const;
    // Key events answered so far (released, replayed or let on), counted
    // once the answer is on its way to the server.
    std::uint64_t answers() const { return answers_.load(std::memory_order_acquire); }

  private:
    X11EventTap(xcb_connection_t* c, std::uint64_t eventMask, TapCallback callback, Log& log);
    bool setUp(Chords chords, std::vector<std::string>* refusedOut);
    bool readKeyMap();
    // Grabs the chords; the names of those another client holds.
    std::vector<std::string> grabChords();
    void ungrabChords();
    bool grabKeyboard();
    void ungrabKeyboard();
    void reconcile();  // tap thread: bring grabs in line with what was asked
    void onKey(const xcb_key_press_event_t& ev, bool press);
    void drain();  // tap thread: every event that is in
    void wake();
    void watch();  // the watchdog thread
    std::string chordName(std::uint16_t extra, std::int64_t key) const;
    std::string windowManagerName();
    void log(LogLevel level, const std::string& text);
    void publish();  // the test-visible grab state

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    std::uint64_t mask_;
    TapCallback callback_;
    Log& log_;
    int wakeFd_ = -1;
    X11KeyMap map_;
    std::unique_ptr<X11KeyCharacters> characters_;  // tap thread; null when XKB's map is unread
    std::uint8_t xkbEvent_ = 0;
    Chords grabbed_;                                             // tap thread: what grabs_ is for
    bool remap_ = false;                                         // tap thread
    std::uint64_t rounds_ = 0;                                   // tap thread
    std::vector<std::pair<std::uint16_t, std::uint8_t>> grabs_;  // tap thread
    std::vector<bool> down_ = std::vector<bool>(256);            // tap thread: keys seen down
    bool active_ = false;                                        // tap thread: keyboard held

    mutable std::mutex mu_;  // guards what follows
    std::condition_variable cv_;
    Chords chords_;
    bool chordsChanged_ = false;
    bool enabled_ = true;
    bool grabbedEnabled_ = true;  // what the grabs were last made for
    bool listOpen_ = false;
    bool invalid_ = false;
    bool inCallback_ = false;
    double callbackDeadline_ = 0;
    bool answeredByWatchdog_ = false;
    bool stopWatch_ = false;
    std::size_t grabCount_ = 0;
    bool holdsKeyboard_ = false;
    std::uint64_t grabRounds_ = 0;
    std::thread watchdog_;
    std::atomic<std::uint64_t> answers_{0};
    std::shared_ptr<std::atomic<std::uint32_t>> keyTime_;
};

}  // namespace pennik
