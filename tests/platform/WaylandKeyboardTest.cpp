// What the Wayland key tap hands the key decision for the compositor's keyboard events and
// the binding's requests, without a compositor: events fed as wl_keyboard sends them.
#include "platform/wayland/WaylandKeyboard.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

#include "input/KeyTap.h"
#include "platform/wayland/WaylandEventTap.h"

namespace pennik {
namespace {

using Open = WaylandKeyboard::Open;

struct Heard {
    std::uint32_t type;
    std::int64_t keyCode;
    std::uint64_t flags;
    bool autorepeat;
    char32_t character;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << "{type " << h.type << ", key " << h.keyCode << ", flags 0x" << std::hex << h.flags
              << std::dec << ", repeat " << h.autorepeat << ", char "
              << static_cast<std::uint32_t>(h.character) << "}";
}

class WaylandKeyboardTest : public ::testing::Test {
  protected:
    WaylandKeyboardTest()
        : keyboard([this](std::uint32_t type, const KeyEvent& e) {
              heard.push_back({type, e.keyCode, e.flags, e.autorepeat, e.character});
              return true;
          }) {
        auto map = WaylandKeyMap::fromNames("us");
        alt = map->mask("Mod1");
        shift = map->mask("Shift");
        control = map->mask("Control");
        keyboard.keymap(std::move(map));
    }
    // Pressing or releasing a modifier key: the key, then the modifiers after it.
    void modifierKey(std::uint32_t evdev, bool pressed, std::uint32_t after) {
        keyboard.key(evdev, pressed, now);
        keyboard.modifiers(after, 0, 0, 0);
    }
    std::vector<Heard> take() { return std::exchange(heard, {}); }

    std::vector<Heard> heard;
    WaylandKeyboard keyboard;
    std::uint32_t alt = 0, shift = 0, control = 0;
    double now = 100;
};

TEST_F(WaylandKeyboardTest, ModifierKeysAreFlagsChangedAndOtherKeysCarryThem) {
    keyboard.enter({});
    keyboard.modifiers(0, 0, 0, 0);
    modifierKey(KEY_LEFTALT, true, alt);
    keyboard.key(KEY_TAB, true, now);
    keyboard.key(KEY_TAB, false, now);
    modifierKey(KEY_LEFTSHIFT, true, alt | shift);
    keyboard.key(KEY_Z, true, now);
    modifierKey(KEY_LEFTSHIFT, false, alt);
    modifierKey(KEY_LEFTALT, false, 0);
    const std::uint64_t cmd = kFlagCommand;
    EXPECT_EQ(take(), (std::vector<Heard>{
                          {kFlagsChanged, 55, cmd, false, 0},
                          {kKeyDown, 48, cmd, false, U'\t'},
                          {kKeyUp, 48, cmd, false, 0},
                          {kFlagsChanged, 56, cmd | kFlagShift, false, 0},
                          {kKeyDown, 6, cmd | kFlagShift, false, U'Z'},
                          {kFlagsChanged, 56, cmd, false, 0},
                          {kFlagsChanged, 55, 0, false, 0},
                      }));
    // The same modifiers again (a Num Lock, a group change) are no news.
    keyboard.modifiers(0, 0, 0, 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WaylandKeyboardTest, TheBindingsRequestIsTheChordAsIfPressed) {
    struct Case {
        Open kind;
        std::uint64_t hold;
        std::uint64_t flags;
        std::int64_t key;
    };
    const Case cases[] = {
        {Open::forward, kFlagCommand, kFlagCommand, 48},
        {Open::backward, kFlagCommand, kFlagCommand | kFlagShift, 48},
        {Open::sticky, kFlagCommand, kFlagCommand | kFlagControl, 48},
        {Open::sameApp, kFlagCommand, kFlagCommand, 50},
        {Open::forward, kFlagAlternate, kFlagAlternate, 48},
        {Open::backward, kFlagAlternate, kFlagAlternate | kFlagShift, 48},
    };
    for (const Case& c : cases) {
        WaylandKeyboard::Triggers triggers{c.hold, {48, 50}};
        ASSERT_TRUE(keyboard.request(c.kind, triggers, false));
        const std::int64_t holdKey = c.hold == kFlagCommand ? 55 : 58;
        EXPECT_EQ(take(), (std::vector<Heard>{{kFlagsChanged, holdKey, c.flags, false, 0},
                                              {kKeyDown, c.key, c.flags, false, 0}}));
        EXPECT_EQ(keyboard.flags(), c.flags);
        // With a list open the chord is held: only the trigger key goes on.
        ASSERT_TRUE(keyboard.request(c.kind, triggers, true));
        EXPECT_EQ(take(), (std::vector<Heard>{{kKeyDown, c.key, c.flags, false, 0}}));
    }
    // No second trigger key: a same-application request opens nothing.
    EXPECT_FALSE(keyboard.request(Open::sameApp, {kFlagCommand, {48}}, false));
    EXPECT_TRUE(take().empty());
}

// The decision fed with what the keyboard hands on, as KeyTap::handle feeds it.
struct Decided {
    KeyTap::State state;
    std::vector<KeyTap::Command> commands;
    TapCallback callback() {
        return [this](std::uint32_t type, const KeyEvent& e) {
            auto d = KeyTap::decide(type, e.keyCode, e.flags, e.autorepeat, state, e.character);
            if (d.command) commands.push_back(*d.command);
            return !d.swallow;
        };
    }
};

TEST(WaylandKeyboardDecision, AQuickTapIsReleasedAsTheKeyboardComesAndAHeldOneStaysOpen) {
    for (bool heldAtEnter : {false, true}) {
        Decided decided;
        WaylandKeyboard keyboard(decided.callback());
        auto map = WaylandKeyMap::fromNames("us");
        const std::uint32_t alt = map->mask("Mod1");
        keyboard.keymap(std::move(map));

        ASSERT_TRUE(keyboard.request(Open::forward, {}, false));
        ASSERT_EQ(decided.commands.size(), 1u);
        EXPECT_TRUE(decided.commands[0].holds<KeyTap::Command::Open>());
        EXPECT_TRUE(decided.state.open);

        // The binding's Tab is still down as the keyboard surface gets the keyboard.
        keyboard.enter({KEY_TAB});
        keyboard.modifiers(heldAtEnter ? alt : 0, 0, 0, 0);
        if (!heldAtEnter) {
            // Alt went up before the surface had the keyboard: the release, at once.
            ASSERT_EQ(decided.commands.size(), 2u);
            EXPECT_TRUE(decided.commands[1].holds<KeyTap::Command::Release>());
            EXPECT_FALSE(decided.state.open);
            continue;
        }
        EXPECT_EQ(decided.commands.size(), 1u);
        EXPECT_TRUE(decided.state.open);
        // The binding again, with the list open: the selection moves on; the keys typed on
        // the surface go the same way.
        ASSERT_TRUE(keyboard.request(Open::forward, {}, true));
        keyboard.key(KEY_TAB, false, 0);
        keyboard.key(KEY_Z, true, 0);
        keyboard.key(KEY_LEFTALT, false, 0);
        keyboard.modifiers(0, 0, 0, 0);
        ASSERT_EQ(decided.commands.size(), 4u);
        EXPECT_TRUE(decided.commands[1].holds<KeyTap::Command::Next>());
        EXPECT_TRUE(decided.commands[2].holds<KeyTap::Command::Type>());
        EXPECT_TRUE(decided.commands[3].holds<KeyTap::Command::Release>());
    }
}

TEST_F(WaylandKeyboardTest, HeldKeysRepeatAtTheCompositorsPaceUntilReleasedOrLeft) {
    keyboard.repeatInfo(10, 200);  // ten a second after 0.2 s
    keyboard.enter({});
    keyboard.modifiers(0, 0, 0, 0);
    keyboard.key(KEY_Z, true, now);
    EXPECT_EQ(keyboard.repeatDue(), now + 0.2);
    keyboard.repeat(now + 0.1);  // a wake-up before it is due
    keyboard.repeat(now + 0.2);
    keyboard.repeat(now + 0.3);
    keyboard.repeat(now + 1.0);  // late: one repeat, and the pace goes on from here
    EXPECT_EQ(keyboard.repeatDue(), now + 1.1);
    keyboard.key(KEY_Z, false, now + 1.05);
    EXPECT_EQ(keyboard.repeatDue(), std::nullopt);
    keyboard.repeat(now + 2);
    const Heard down{kKeyDown, 6, 0, false, U'z'};
    const Heard again{kKeyDown, 6, 0, true, U'z'};
    EXPECT_EQ(take(), (std::vector<Heard>{down, again, again, again, {kKeyUp, 6, 0, false, 0}}));

    // Modifier keys never repeat; the keyboard leaving stops a repeat; rate 0 turns it off.
    modifierKey(KEY_LEFTALT, true, alt);
    EXPECT_EQ(keyboard.repeatDue(), std::nullopt);
    keyboard.key(KEY_LEFT, true, now);
    EXPECT_TRUE(keyboard.repeatDue());
    keyboard.leave();
    EXPECT_EQ(keyboard.repeatDue(), std::nullopt);
    keyboard.enter({});
    keyboard.repeatInfo(0, 200);
    keyboard.key(KEY_LEFT, true, now);
    EXPECT_EQ(keyboard.repeatDue(), std::nullopt);
}

TEST_F(WaylandKeyboardTest, KeysHeldAsTheKeyboardComesAndADisabledTapHandOnNothing) {
    keyboard.enter({KEY_TAB, KEY_LEFTALT});
    EXPECT_TRUE(take().empty());
    keyboard.setEnabled(false);
    keyboard.key(KEY_Z, true, now);
    keyboard.modifiers(alt, 0, 0, 0);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(keyboard.repeatDue()) << "a disabled tap does not repeat what it did not hand on";
}

TEST(WaylandKeysHeld, TheChordCountsAsHeldUntilTheKeyboardComesOrTheBoundPasses) {
    WaylandEventTap::Shared s;
    s.triggers.hold = kFlagCommand;
    s.flags = kFlagCommand | kFlagShift;
    EXPECT_EQ(s.held(10, 0.5), 0u) << "no list: nothing known to be held";
    s.asked = 10;
    EXPECT_EQ(s.held(10.4, 0.5), kFlagCommand | kFlagShift);
    EXPECT_EQ(s.held(10.5, 0.5), kFlagShift) << "the keyboard never came";
    s.refused = true;
    EXPECT_EQ(s.held(10.1, 0.5), kFlagShift) << "the compositor refused the surface";
    s.refused = false;
    s.focused = true;
    s.flags = kFlagCommand;
    EXPECT_EQ(s.held(20, 0.5), kFlagCommand) << "with the keyboard its modifiers are the truth";
}

}  // namespace
}  // namespace pennik
