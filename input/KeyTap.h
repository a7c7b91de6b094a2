#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "input/Command.h"
#include "input/KeyCodeSet.h"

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

    // The command of one key-down while the list is open, if any.
    static std::optional<Command> command(std::int64_t keyCode, bool shift, bool repeated);

    // The decision for one key event (kind: key down, key up, flags changed);
    // changes state in place. Pure: no platform call, no allocation for the
    // virtual key codes.
    static Decision decide(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags,
                           bool autorepeat, State& state);

    // instance part: shared, start/stop/reload/onCommand, the lock, the tap and
    // its thread — see KeyTap.cpp
};

}  // namespace pennik
