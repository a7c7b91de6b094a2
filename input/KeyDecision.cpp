// The key decision of KeyTap: the static, platform-free part of the class.
#include <cstdint>
#include <optional>

#include "core/Query.h"
#include "input/KeyTap.h"
#include "platform/KeySource.h"

namespace pennik {

namespace {

using Command = KeyTap::Command;

// One entry per virtual key code, built at compile time from the two tables.
struct KeyMeaning {
    std::int8_t number = 0;  // 1-9, or 0
    char letter = 0;         // a-z, or 0
};

constexpr std::int64_t kTableSize = 128;

// Places that neither table names keep zero in both fields. A code outside the array would stop
// the build, as this runs at compile time.
constexpr std::array<KeyMeaning, kTableSize> buildMeanings() {
    std::array<KeyMeaning, kTableSize> table{};
    for (const auto& d : KeyTap::numbers) table[d.code].number = static_cast<std::int8_t>(d.number);
    for (const auto& l : KeyTap::letters) table[l.code].letter = l.letter;
    return table;
}

constexpr std::array<KeyMeaning, kTableSize> kMeanings = buildMeanings();

}  // namespace

// Fixed keys are matched first, then digits, then letters by place, and last the layout's own
// character. Arrows, Tab, grave, Backspace and Escape also answer to autorepeat; the rest act once
// per press.
std::optional<Command> KeyTap::command(std::int64_t keyCode, bool shift, bool repeated,
                                       char32_t character) {
    switch (keyCode) {
        case kReturn:
        case kSpace:
        case kKeypadEnter:
            // A held Return must not pick again in whatever gets focus next.
            if (repeated) return std::nullopt;
            return Command::pick();
        case kTab:
        case kGrave:
            return shift ? Command::previous() : Command::next();
        case kDelete:
            return Command::backspace(repeated);
        case kEscape:
            return Command::cancel();
        case kForwardDelete:
            // One close per press, so a held key does not close window after window.
            if (repeated) return std::nullopt;
            return Command::close();
        case kLeftArrow:
            return Command::left();
        case kRightArrow:
            return Command::right();
        case kDownArrow:
            return Command::down();
        case kUpArrow:
            return Command::up();
        default:
            break;
    }
    if (repeated) return std::nullopt;
    // A code outside 0-127 gets an empty meaning instead of reading past the table, and may still
    // type through its character below.
    const KeyMeaning meaning = keyCode >= 0 && keyCode < kTableSize
                                   ? kMeanings[static_cast<std::size_t>(keyCode)]
                                   : KeyMeaning{};
    // Digits pick by their place, whatever the layout writes there (AZERTY's é is 2).
    if (meaning.number != 0) return Command::number(meaning.number);
    if (meaning.letter != 0) return Command::type(meaning.letter, character);
    // Letter 0 says that only the layout's character is known.
    if (Query::isLetter(character)) return Command::type(0, character);
    return std::nullopt;
}

// Works in two modes: with a list open every key-down is swallowed and translated by command();
// with none open only the hold key with Tab or grave does anything. It changes the state without
// locking, so handle() calls it under the lock.
KeyTap::Decision KeyTap::decide(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags,
                                bool autorepeat, State& state, char32_t character) {
    const bool shift = (flags & kFlagShift) != 0;
    switch (type) {
        case kKeyDown: {
            if (state.open) {
                // The panel owns the keyboard: nothing reaches the window under it.
                state.swallowed.insert(keyCode);
                std::optional<Command> command =
                    KeyTap::command(keyCode, shift, autorepeat, character);
                // Closed at once, not when the main thread gets to the command: the next key-down
                // already passes to the application, and letting go of the hold key sends no
                // release on top.
                if (command &&
                    (command->holds<Command::Pick>() || command->holds<Command::Cancel>()))
                    state.open = false;
                return {command, true};
            }
            if (autorepeat || (flags & state.hold) == 0) return {};
            // Shift is not in the mask, as it only sets the direction. With hold 0x100000, flags
            // 0x140000 leave 0x40000.
            const std::uint64_t others = flags & kOtherModifierMask & ~state.hold;
            if (keyCode == kGrave) {
                if (!state.sameApp || others != 0) return {};
                state.open = true;
                state.sticky = false;
                // A new number for each list lets markClosed() and pickAhead() tell a late call
                // for an earlier list from one for this list.
                ++state.opens;
                state.swallowed.insert(kGrave);
                return {Command::open(shift, true, false), true};
            }
            if (keyCode == kTab) {
                // Control beside the hold key makes the list sticky; any other extra modifier
                // leaves the chord to the application.
                if (others != 0 && others != kFlagControl) return {};
                const bool sticky = others == kFlagControl;
                state.open = true;
                state.sticky = sticky;
                ++state.opens;
                state.swallowed.insert(kTab);
                return {Command::open(shift, false, sticky), true};
            }
            return {};
        }
        case kKeyUp:
            // A key-up shares the fate of its key-down, even when the list has closed in between,
            // so the application never gets a lone key-up for a swallowed press.
            return {std::nullopt, state.swallowed.erase(keyCode)};
        case kFlagsChanged:
            // Fires once, when the hold bit is gone: clearing open keeps later modifier changes
            // quiet. The event itself passes on.
            if (state.open && !state.sticky && (flags & state.hold) == 0) {
                state.open = false;
                return {Command::release(), false};
            }
            return {};
        default:
            return {};
    }
}

}  // namespace pennik
