/*
 * Plays scripted keyboard events through KeyTap::decide and checks after each one the command it
 * yields, whether the event is swallowed and whether the list is open. Small builders turn an
 * event and its expected outcome into a Step, a Scenario strings steps onto a starting state, and
 * run feeds them in order. The KeyTap::State carries the open and sticky flags, the hold key and
 * the swallowed codes from one event to the next, so the order of steps matters. Where the
 * switcher would close the list itself, a test clears open by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/KeyTap.h"
#include "platform/KeySource.h"

namespace pennik {
namespace {

using C = Command;

// Single bits, combined with |, so kCmd | kShift is 0x120000. The hold key of a state is one of
// these bits too, kCmd or kOpt in these tests.
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kCtrl = 0x40000;
constexpr std::uint64_t kOpt = 0x80000;
constexpr std::uint64_t kCmd = 0x100000;
// Bits the decision must ignore: Caps Lock, keypad, Fn, and the device bits of
// the left Command key as the system reports them.
constexpr std::uint64_t kNoise = 0x10000 | 0x200000 | 0x800000 | 0x108;

constexpr std::uint32_t kDown = kKeyDown;
constexpr std::uint32_t kUp = kKeyUp;
constexpr std::uint32_t kFlags = kFlagsChanged;

// The first four fields are the event handed to decide, the last three what must come of it. The
// builders below fill them by position: exchanging swallow and openAfter would still compile but
// check the wrong thing.
struct Step {
    std::uint32_t type;
    std::int64_t code;
    std::uint64_t flags;
    bool repeat;
    std::optional<Command> command;
    bool swallow;
    bool openAfter;
};

Step down(std::int64_t code, std::uint64_t flags, std::optional<Command> command, bool swallow,
          bool openAfter, bool repeat = false) {
    return {kDown, code, flags, repeat, command, swallow, openAfter};
}
// Auto-repeat is a key-down with the repeat flag set, not an event type of its own.
Step repeat(std::int64_t code, std::uint64_t flags, std::optional<Command> command, bool swallow,
            bool openAfter) {
    return {kDown, code, flags, true, command, swallow, openAfter};
}
// No key-up is expected to yield a command, so only swallowing and the open state vary.
Step up(std::int64_t code, std::uint64_t flags, bool swallow, bool openAfter) {
    return {kUp, code, flags, false, std::nullopt, swallow, openAfter};
}
// Modifier changes are expected to pass even when they yield release, so swallow is fixed to
// false.
Step mods(std::uint64_t flags, std::optional<Command> command, bool openAfter) {
    return {kFlags, 0, flags, false, command, false, openAfter};
}

struct Scenario {
    std::string name;
    KeyTap::State initial;
    std::vector<Step> steps;
};

// Sets only hold and sameApp. The rest keeps the defaults of State, which the scenarios need to
// mean a closed list with no key-up pending.
KeyTap::State closed(std::uint64_t hold = kCmd, bool sameApp = true) {
    KeyTap::State s;
    s.hold = hold;
    s.sameApp = sameApp;
    return s;
}

// Open as after ⌘Tab: Tab's key-down swallowed, its key-up still to come.
KeyTap::State openedByTab(bool sticky = false) {
    // The hold key stays at its default, which the scenarios take to be Command; a scenario for
    // Option has to set it afterwards.
    KeyTap::State s;
    s.open = true;
    s.sticky = sticky;
    s.swallowed.insert(48);
    return s;
}

// The state belongs to the caller and changes with each step, so a key swallowed early is still
// remembered when its key-up comes later. A mismatch does not stop the run: later steps go on from
// the wrong state, so the first reported step is the one to look at.
void run(const Scenario& scenario, KeyTap::State& state) {
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        const KeyTap::Decision d =
            KeyTap::decide(step.type, step.code, step.flags, step.repeat, state);
        const std::string where = scenario.name + ", step " + std::to_string(i);
        // Payloads count too: open(false, false, true) does not pass for open(false, false,
        // false), and an empty optional equals only another empty one.
        EXPECT_EQ(d.command, step.command) << where;
        EXPECT_EQ(d.swallow, step.swallow) << where;
        EXPECT_EQ(state.open, step.openAfter) << where;
    }
}

// The arguments of C::open are backward, sameApp and sticky. Shift sets the first and Control the
// last, so kCmd | kCtrl | kShift expects open(true, false, true). Whichever of Command and Option
// is not the hold key blocks opening altogether.
TEST(KeyDecision, OpeningWithTheHoldKey) {
    const std::vector<Scenario> scenarios = {
        {"cmd-tab opens; its key-up is swallowed once",
         closed(),
         {mods(kCmd, std::nullopt, false), down(48, kCmd, C::open(false, false, false), true, true),
          up(48, kCmd, true, true), up(48, kCmd, false, true)}},
        {"flag bits other than the four modifiers are ignored",
         closed(),
         {down(48, kCmd | kNoise, C::open(false, false, false), true, true)}},
        {"shift starts backwards",
         closed(),
         {down(48, kCmd | kShift, C::open(true, false, false), true, true)}},
        {"control opens sticky",
         closed(),
         {down(48, kCmd | kCtrl, C::open(false, false, true), true, true)}},
        {"shift-control: backwards and sticky",
         closed(),
         {down(48, kCmd | kCtrl | kShift, C::open(true, false, true), true, true)}},
        {"cmd-opt-tab belongs to someone else",
         closed(),
         {down(48, kCmd | kOpt, std::nullopt, false, false)}},
        {"cmd-ctrl-opt-tab passes",
         closed(),
         {down(48, kCmd | kCtrl | kOpt, std::nullopt, false, false)}},
        {"tab without the hold key passes",
         closed(),
         {down(48, 0, std::nullopt, false, false),
          down(48, kShift | kCtrl, std::nullopt, false, false), up(48, 0, false, false)}},
        {"auto-repeated tab never opens", closed(), {repeat(48, kCmd, std::nullopt, false, false)}},
        {"other keys with the hold key pass",
         closed(),
         {down(12, kCmd, std::nullopt, false, false), down(36, kCmd, std::nullopt, false, false),
          up(12, kCmd, false, false)}},
        {"hold option: opt-tab opens",
         closed(kOpt),
         {down(48, kOpt, C::open(false, false, false), true, true)}},
        {"hold option: cmd-tab passes", closed(kOpt), {down(48, kCmd, std::nullopt, false, false)}},
        {"hold option: opt-cmd-tab passes",
         closed(kOpt),
         {down(48, kOpt | kCmd, std::nullopt, false, false)}},
        {"hold option: opt-ctrl-tab is sticky",
         closed(kOpt),
         {down(48, kOpt | kCtrl, C::open(false, false, true), true, true)}},
    };
    for (const Scenario& s : scenarios) {
        // Works on a copy, because decide writes to the state and the scenario is const.
        KeyTap::State state = s.initial;
        run(s, state);
    }
    // Sticky is remembered only for the list it opened.
    KeyTap::State state = closed();
    KeyTap::decide(kDown, 48, kCmd | kCtrl, false, state);
    EXPECT_TRUE(state.sticky);
    // Only open is cleared, so sticky is still true when the next Tab comes. The new opening has
    // to overwrite it, or letting go of Command would leave an ordinary list on screen.
    state.open = false;
    KeyTap::decide(kDown, 48, kCmd, false, state);
    EXPECT_TRUE(state.open);
    EXPECT_FALSE(state.sticky);
}

// Grave opens under stricter rules than Tab: sameApp must be on, and Control blocks it instead of
// making the list sticky. With kCmd | kCtrl, code 48 opens but code 50 passes.
TEST(KeyDecision, GraveAccentOpensTheFrontApplication) {
    const std::vector<Scenario> scenarios = {
        {"cmd-grave opens same-app",
         closed(),
         {down(50, kCmd, C::open(false, true, false), true, true), up(50, kCmd, true, true)}},
        {"shift only sets backward",
         closed(),
         {down(50, kCmd | kShift, C::open(true, true, false), true, true)}},
        {"control does not make it sticky: it passes",
         closed(),
         {down(50, kCmd | kCtrl, std::nullopt, false, false)}},
        {"option besides command passes",
         closed(),
         {down(50, kCmd | kOpt, std::nullopt, false, false)}},
        {"switched off: passes",
         closed(kCmd, false),
         {down(50, kCmd, std::nullopt, false, false), up(50, kCmd, false, false),
          // Tab still opens with the switch off.
          down(48, kCmd, C::open(false, false, false), true, true),
          // Once open, grave moves whatever the switch says.
          down(50, kCmd, C::next(), true, true),
          down(50, kCmd | kShift, C::previous(), true, true)}},
        {"hold option: opt-grave opens",
         closed(kOpt),
         {down(50, kOpt, C::open(false, true, false), true, true)}},
        {"hold option: opt-cmd-grave passes",
         closed(kOpt),
         {down(50, kOpt | kCmd, std::nullopt, false, false)}},
        {"auto-repeat never opens", closed(), {repeat(50, kCmd, std::nullopt, false, false)}},
    };
    for (const Scenario& s : scenarios) {
        KeyTap::State state = s.initial;
        run(s, state);
    }
    // Opening same-app after a sticky list clears sticky.
    KeyTap::State state = closed();
    // Stands for a value left over from an earlier sticky list that has since closed.
    state.sticky = true;
    KeyTap::decide(kDown, 50, kCmd, false, state);
    EXPECT_FALSE(state.sticky);
}

// Swallowing depends on the list being open before the event, not on whether the key yields a
// command. Pick and cancel close the list within decide, so the key-down of Return is swallowed
// while its repeats already find a closed list and pass. Those repeats leave code 36 marked, which
// is why its first key-up is still swallowed and the second is not.
TEST(KeyDecision, WhileOpenEveryKeyDownIsSwallowed) {
    const std::vector<Scenario> scenarios = {
        {"cmd-Q types q and never reaches the application",
         openedByTab(),
         {down(12, kCmd, C::type('q'), true, true), up(12, kCmd, true, true)}},
        {"0 key and F1: no command, still swallowed, key-ups too",
         openedByTab(),
         {down(29, kCmd, std::nullopt, true, true), down(122, kCmd, std::nullopt, true, true),
          up(29, kCmd, true, true), up(122, kCmd, true, true)}},
        {"keypad digits pick nothing", openedByTab(), {down(83, kCmd, std::nullopt, true, true)}},
        {"digits and arrows steer",
         openedByTab(),
         {down(23, kCmd, C::number(5), true, true), down(125, kCmd, C::down(), true, true),
          repeat(125, kCmd, C::down(), true, true), up(125, kCmd, true, true)}},
        {"tab moves, shift-tab moves back, repeats keep moving",
         openedByTab(),
         {up(48, kCmd, true, true), down(48, kCmd, C::next(), true, true),
          repeat(48, kCmd, C::next(), true, true),
          down(48, kCmd | kShift, C::previous(), true, true), up(48, kCmd | kShift, true, true)}},
        {"delete auto-repeating erases on every repeat",
         openedByTab(),
         {down(51, kCmd, C::backspace(false), true, true),
          repeat(51, kCmd, C::backspace(true), true, true),
          repeat(51, kCmd, C::backspace(true), true, true), up(51, kCmd, true, true)}},
        {"Return held down picks once; its repeats arrive closed and pass",
         openedByTab(),
         {down(36, kCmd, C::pick(), true, false), repeat(36, kCmd, std::nullopt, false, false),
          repeat(36, kCmd, std::nullopt, false, false), up(36, kCmd, true, false),
          up(36, kCmd, false, false)}},
        {"Escape cancels; its repeats pass",
         openedByTab(),
         {down(53, kCmd, C::cancel(), true, false), repeat(53, kCmd, std::nullopt, false, false),
          up(53, kCmd, true, false)}},
        {"keypad Enter picks", openedByTab(), {down(76, kCmd, C::pick(), true, false)}},
        {"forward delete closes once per press",
         openedByTab(),
         {down(117, kCmd, C::close(), true, true), repeat(117, kCmd, std::nullopt, true, true)}},
        {"a key-down without the hold bit while open is still the panel's",
         openedByTab(true),
         {down(0, 0, C::type('a'), true, true)}},
    };
    for (const Scenario& s : scenarios) {
        KeyTap::State state = s.initial;
        run(s, state);
    }
}

// A release is read from the hold bit missing in the new flags, not from which key moved. With
// Command as hold key, 0x10000 | 0x108 lacks 0x100000 and so releases although other bits are set.
// The list is closed from then on, so the following change to 0 yields no second release.
TEST(KeyDecision, ReleasingTheHoldKey) {
    const std::vector<Scenario> scenarios = {
        {"release switches; the event passes",
         openedByTab(),
         {mods(kCmd | kShift, std::nullopt, true), mods(kCmd, std::nullopt, true),
          mods(kCmd | kNoise, std::nullopt, true), mods(0x10000 | 0x108, C::release(), false),
          mods(0, std::nullopt, false)}},
        {"release while Shift stays down", openedByTab(), {mods(kShift, C::release(), false)}},
        {"sticky: release sends nothing and the list stays",
         openedByTab(true),
         {mods(0, std::nullopt, true), down(48, 0, C::next(), true, true), up(48, 0, true, true),
          mods(kCmd, std::nullopt, true), mods(0, std::nullopt, true),
          down(53, 0, C::cancel(), true, false), up(53, 0, true, false)}},
        {"hold option: releasing command is not a release",
         [] {
             KeyTap::State s = openedByTab();
             // Now Option decides: kOpt | kCmd going to kOpt keeps the list, while a change to
             // kCmd alone releases it.
             s.hold = kOpt;
             return s;
         }(),
         {mods(kOpt | kCmd, std::nullopt, true), mods(kOpt, std::nullopt, true),
          mods(kCmd, C::release(), false)}},
        {"closed: modifier changes do nothing",
         closed(),
         {mods(kCmd, std::nullopt, false), mods(0, std::nullopt, false)}},
    };
    for (const Scenario& s : scenarios) {
        KeyTap::State state = s.initial;
        run(s, state);
    }
}

// The mark on a swallowed key outlives the list and is cleared by that key's next key-up. In the
// second scenario code 12 is marked while open and its key-up never arrives; the later key-down
// passes without clearing the mark, the key-up after it is swallowed, and the next pair passes
// untouched.
TEST(KeyDecision, SwallowedKeysKeepTheirKeyUp) {
    const std::vector<Scenario> scenarios = {
        {"a key-up whose key-down passed is not swallowed",
         closed(),
         {down(12, 0, std::nullopt, false, false), up(12, 0, false, false),
          up(48, kCmd, false, false)}},
        {"a lost key-up swallows the next key-up of that key once",
         openedByTab(),
         {down(12, kCmd, C::type('q'), true, true),
          // q's key-up is lost; the list closes.
          mods(0, C::release(), false), down(12, 0, std::nullopt, false, false),
          up(12, 0, true, false), down(12, 0, std::nullopt, false, false),
          up(12, 0, false, false)}},
    };
    for (const Scenario& s : scenarios) {
        KeyTap::State state = s.initial;
        run(s, state);
    }

    KeyTap::State state = openedByTab();
    state.open = false;  // as the switcher does when it dismisses the list
    // Closing the list from outside must not drop the mark on Tab, or the application would get a
    // key-up for a key-down it never saw.
    EXPECT_TRUE(KeyTap::decide(kUp, 48, kCmd, false, state).swallow);
    // The mark is used up at once; left in place, it would swallow the key-up of a later Tab that
    // had passed.
    EXPECT_TRUE(state.swallowed.empty());
}

// The setup is one where a misread event would show: the list is open and not sticky, so flags of
// 0 would release it, and as key-downs 48, 53 and 36 would move, cancel and pick.
TEST(KeyDecision, OtherEventKindsChangeNothing) {
    for (std::uint32_t type :
         {0u, 1u, 9u, 13u, 14u, 22u, kTapDisabledByTimeout, kTapDisabledByUserInput}) {
        KeyTap::State state = openedByTab();
        // All three codes share one state, so a change caused by any of them is still there for
        // the checks after the loop.
        for (std::int64_t code : {48, 53, 36}) {
            const KeyTap::Decision d = KeyTap::decide(type, code, 0, false, state);
            EXPECT_FALSE(d.command) << type;
            EXPECT_FALSE(d.swallow) << type;
        }
        EXPECT_TRUE(state.open) << type;
        EXPECT_TRUE(state.swallowed.contains(48)) << type;
        // Together with the line above, this shows that Tab's mark was not used up and that no
        // other code was added.
        EXPECT_EQ(state.swallowed.size(), 1u) << type;
    }
}

}  // namespace
}  // namespace pennik
