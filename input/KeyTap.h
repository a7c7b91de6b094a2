#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "input/Command.h"
#include "input/KeyCodeSet.h"
#include "platform/Dispatch.h"
#include "platform/KeySource.h"
#include "platform/Lifetime.h"
#include "platform/Trust.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"

namespace pennik {

// The system-wide key tap and the decision it makes for every key event.
class KeyTap {
  public:
    using Command = pennik::Command;

    // The tap's shared record. The tap thread changes it in decide(); from
    // outside, reload writes hold and sameApp and the switcher writes open
    // (to false only), all under the tap's lock.
    struct State {
        bool open = false;              // while set, every key-down is swallowed
        bool sticky = false;            // opened with Control: releasing the hold key sends nothing
        std::uint64_t hold = 0x100000;  // the hold key's modifier bit (Command)
        bool sameApp = true;            // hold key + grave accent may open
        KeyCodeSet swallowed;           // keys whose key-down was swallowed
        std::uint64_t opens = 0;        // lists opened so far: tells one opening from the next
    };

    struct Decision {
        std::optional<Command> command;
        bool swallow = false;
    };

    // Virtual key codes (ANSI positions, whatever the input source).
    static constexpr std::int64_t kReturn = 36;
    static constexpr std::int64_t kTab = 48;
    static constexpr std::int64_t kSpace = 49;
    static constexpr std::int64_t kGrave = 50;
    static constexpr std::int64_t kDelete = 51;
    static constexpr std::int64_t kEscape = 53;
    static constexpr std::int64_t kKeypadEnter = 76;
    static constexpr std::int64_t kForwardDelete = 117;
    static constexpr std::int64_t kLeftArrow = 123;
    static constexpr std::int64_t kRightArrow = 124;
    static constexpr std::int64_t kDownArrow = 125;
    static constexpr std::int64_t kUpArrow = 126;

    // Shift, Control, Option, Command; every other flag bit is ignored.
    static constexpr std::uint64_t kModifierMask = 0x1E0000;
    // Control, Option, Command: what may not be held besides the hold key.
    static constexpr std::uint64_t kOtherModifierMask = 0x1C0000;

    struct DigitKey {
        std::int64_t code;
        int number;
    };
    struct LetterKey {
        std::int64_t code;
        char letter;
    };
    // Top-row digits 1-9 only: 0 and the keypad pick nothing.
    static constexpr std::array<DigitKey, 9> numbers{{
        {18, 1},
        {19, 2},
        {20, 3},
        {21, 4},
        {23, 5},
        {22, 6},
        {26, 7},
        {28, 8},
        {25, 9},
    }};
    // Always the lowercase letter, Shift or not.
    static constexpr std::array<LetterKey, 26> letters{{
        {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},
        {4, 'h'},  {34, 'i'}, {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'},
        {31, 'o'}, {35, 'p'}, {12, 'q'}, {15, 'r'}, {1, 's'},  {17, 't'}, {32, 'u'},
        {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},
    }};

    // The command of one key-down while the list is open, if any. `character` is what the
    // layout types with the key (0: not known): a key whose place has no letter still types
    // when the layout gives it one.
    static std::optional<Command> command(std::int64_t keyCode, bool shift, bool repeated,
                                          char32_t character = 0);

    // The decision for one key event (kind: key down, key up, flags changed);
    // changes state in place. Pure: no platform call, no allocation for the
    // virtual key codes.
    static Decision decide(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags,
                           bool autorepeat, State& state, char32_t character = 0);

    // ---- The tap itself (KeyTap.cpp) ----

    // Key down, key up, flags changed.
    static constexpr std::uint64_t kEventMask = 0x1C00;

    KeyTap(KeySource& keys, Dispatch& dispatch, Trust& trust, const Prefs& prefs, AppLog& log);
    ~KeyTap();  // stops the tap
    KeyTap(const KeyTap&) = delete;
    KeyTap& operator=(const KeyTap&) = delete;

    // Receives every command on the main thread, in key order.
    std::function<void(const Command&)> onCommand;
    // On the main thread: the chords the source has or is refused changed
    // (a retry took one), so ready() and the refused chords may read otherwise.
    std::function<void()> onChordsChanged;

    // Makes sure the tap runs (re-reading the preferences every time); true
    // when it runs afterwards.
    bool start();
    // Removes the tap; the list counts as closed, and commands decided before
    // but not yet delivered are dropped (they belong to a tap that is gone).
    void stop();
    // Re-reads the hold key and the same-application switch, and tells the
    // key source which chords open a list.
    void reload();
    bool running() const { return tap_ != nullptr; }
    // The tap runs and has a chord that opens a list: hold + Tab, or hold +
    // grave while the same-application switch is on. A tap that has none
    // runs all the same and takes one as soon as another program lets go.
    bool ready() const;
    // Whether the chords had open a list: the rule of ready(), by value.
    static bool chordsOpen(bool tab, bool grave, bool sameApp) { return tab || (grave && sameApp); }

    // The switcher's one write: the list it opened is closed (open ← false,
    // under the lock). `opening` is openings() as it was when that list's
    // open command was handled; when the tap has opened a newer list since
    // (its open command still on its way to the main thread), the flag is
    // left to that list, so keys never leak to the application under it.
    void markClosed(std::uint64_t opening);
    // On the main thread: how many lists the tap had opened when it decided
    // the command being handled now (or handled last).
    std::uint64_t openings() const { return delivered_; }
    // A copy of the shared record, for tests and diagnostics.
    State state() const;

    // What a release (or Return) would pick now, as the switcher last saw
    // it: run on the tap thread as the release is decided, so that the focus
    // request need not wait behind the main thread, which is busy painting
    // the panel just as a user lets go. It must only send, never wait.
    // The switcher sets it on the main thread after each change of the list
    // that `opening` (openings()) names; null clears it. It runs at most once,
    // and only when every command decided before the release has been
    // handled, so it asks for the window the switcher's own pick asks for.
    void setPickAhead(std::uint64_t opening, std::function<void()> pick);

    // The tap callback's body, on the "KeyTap" thread: true passes the event on.
    bool handle(std::uint32_t type, const KeyEvent& event);

  private:
    void send(const Command& command, std::uint64_t opens, std::uint64_t stops);
    // On the tap thread, as a release or pick of list `opens` is decided.
    void pickAhead(std::uint64_t opens);

    KeySource& keys_;
    Dispatch& dispatch_;
    Trust& trust_;
    const Prefs& prefs_;
    AppLog& log_;

    mutable std::mutex lock_;  // guards state_ only, held for one decision or one write
    State state_;
    std::uint64_t delivered_ = 0;  // main thread
    // Commands sent (tap thread), and the number of the one handled last (main thread).
    std::atomic<std::uint64_t> sent_{0};
    std::uint64_t handled_ = 0;
    struct PickAhead {
        std::uint64_t opening = 0;
        std::uint64_t handled = 0;  // handled_ when it was set
        std::function<void()> pick;
    };
    std::mutex pickLock_;  // guards pickAhead_
    PickAhead pickAhead_;
    // Calls of stop() so far: written on the main thread while no tap thread
    // runs, read by the tap thread to tag the commands it sends.
    std::atomic<std::uint64_t> stops_{0};
    std::unique_ptr<EventTap> tap_;  // main thread only
    // The same tap as the tap thread sees it, for re-enabling after a system
    // disable; cleared before the tap goes away.
    std::atomic<EventTap*> live_{nullptr};
    std::thread thread_;
    Lifetime lifetime_;
};

}  // namespace pennik
