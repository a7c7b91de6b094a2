// The key source on a real X server: chords grabbed on the root, the key
// decision's answers carried out (swallowed keys never reach the focused
// client, passed ones do), the keyboard always given back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "input/KeyTap.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11EventTap.h"
#include "platform/x11/X11KeySource.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "tests/x11/fixture/DesktopEnvironment.h"
#include "tests/x11/fixture/KeyInjector.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace pennik::x11test {
namespace {

using K = KeyInjector;
constexpr std::uint64_t kCmd = kFlagCommand;

// A focused client that reports the keys it gets, and the keys to type.
class KeysOnX : public ::testing::Test {
  protected:
    TestDesktop& desk = DesktopEnvironment::desktop();
    TestClient client{desk, {"--title", "키 받는 창"}};
    KeyInjector keys;

    void SetUp() override {
        ASSERT_TRUE(client.ready());
        ASSERT_TRUE(keys.ok());
        ASSERT_TRUE(desk.waitFor([&] { return desk.inputFocus() == client.window(); }, 5.0));
    }

    // Types a marker key and waits for it: every key typed before it has
    // reached the client by then, or never will.
    bool clientGetsMarker() {
        keys.tap(K::kQ);
        return client.waitLine("key press 24 ", 3.0) && client.waitLine("key release 24 ", 3.0);
    }
    bool clientGot(const std::string& prefix) {
        for (auto& l : client.lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// The program's own tap and decision over the X key source.
class KeyTapOnX : public KeysOnX {
  protected:
    SimDesktop sim;
    Prefs prefs{sim.defaults()};
    AppLog appLog{sim.log()};
    TestDispatch dispatch;
    X11KeySource source{sim.log()};
    KeyTap tap{source, dispatch, sim.platform().accessibility, prefs, appLog};
    std::vector<Command> received;

    KeyTapOnX() {
        tap.onCommand = [this](const Command& c) { received.push_back(c); };
    }
    void TearDown() override { tap.stop(); }

    ::testing::AssertionResult receive(std::vector<Command> expected) {
        dispatch.pumpUntil([&] { return received.size() >= expected.size(); }, 3.0);
        if (received == expected) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "received:";
        for (auto& c : received) failure << " " << c;
        return failure;
    }
};

TEST_F(KeyTapOnX, QuickHoldTabIsDecidedSwallowedAndTheKeyboardGivenBack) {
    ASSERT_TRUE(tap.start());
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    EXPECT_TRUE(receive({Command::open(false, false, false), Command::release()}));

    ASSERT_TRUE(clientGetsMarker());  // the keyboard is neither frozen nor held
    EXPECT_FALSE(clientGot("key press 23 "));
    EXPECT_FALSE(clientGot("key release 23 "));
    // The hold key itself is the client's, its release too (replayed from the grab).
    EXPECT_TRUE(clientGot("key press 64 "));
    EXPECT_TRUE(clientGot("key release 64 "));
}

TEST_F(KeyTapOnX, AnOpenListTakesEveryKeyUntilTheSwitcherClosesIt) {
    ASSERT_TRUE(tap.start());
    keys.press(K::kAltL);
    keys.press(K::kControlL);
    keys.tap(K::kTab);  // with Control: the list stays open after the release
    keys.release(K::kControlL);
    keys.release(K::kAltL);
    keys.tap(K::kA);
    keys.tap(K::kOne);
    ASSERT_TRUE(
        receive({Command::open(false, false, true), Command::type('a', U'a'), Command::number(1)}));

    tap.markClosed(tap.openings());
    ASSERT_TRUE(clientGetsMarker());
    EXPECT_FALSE(clientGot("key press 38 "));
    EXPECT_FALSE(clientGot("key press 10 "));
    EXPECT_FALSE(clientGot("key press 23 "));
}

// Chords the decision passes are replayed: the focused client gets them as
// if nobody had grabbed them. The same holds for hold + grave when the
// same-application switch is off.
TEST_F(KeyTapOnX, PassedChordsReachTheFocusedClient) {
    prefs.set(Prefs::Switch::sameApp, false);
    ASSERT_TRUE(tap.start());
    keys.press(K::kAltL);
    keys.tap(K::kGrave);  // same-application switch off
    keys.press(K::kShiftL);
    keys.press(K::kControlL);
    keys.tap(K::kGrave);  // grabbed with Shift and Control, passed all the same
    keys.release(K::kControlL);
    keys.release(K::kShiftL);
    keys.release(K::kAltL);
    ASSERT_TRUE(clientGetsMarker());
    const auto alt = "key press 49 8";               // Mod1
    const auto altShiftControl = "key press 49 13";  // Mod1 | Control | Shift
    EXPECT_TRUE(client.waitLine(alt, 0));
    EXPECT_TRUE(client.waitLine(altShiftControl, 0));
    EXPECT_TRUE(client.waitLine("key release 49 ", 0));
    dispatch.runPending();
    EXPECT_TRUE(received.empty());
}

TEST_F(KeyTapOnX, CapsAndNumLockDoNotHideTheChord) {
    ASSERT_TRUE(tap.start());
    keys.tap(K::kNumLock);
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    keys.tap(K::kNumLock);
    EXPECT_TRUE(receive({Command::open(false, false, false), Command::release()}));
}

TEST_F(KeyTapOnX, ReReadHoldKeyGrabsTheNewChord) {
    ASSERT_TRUE(tap.start());
    ASSERT_TRUE(desk.waitFor([&] { return source.grabRounds() == 1; }, 2.0));
    sim.defaults().set(Prefs::kHold, "option");
    tap.reload();
    ASSERT_TRUE(desk.waitFor([&] { return source.grabRounds() == 2; }, 2.0));
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    ASSERT_TRUE(clientGetsMarker());
    keys.press(K::kSuperL);
    keys.tap(K::kTab);
    keys.release(K::kSuperL);
    EXPECT_TRUE(receive({Command::open(false, false, false), Command::release()}));
    EXPECT_TRUE(clientGot("key press 23 "));  // Alt+Tab went to the client
}

TEST_F(KeyTapOnX, ChordHeldByAnotherClientIsATapThatCannotBeCreated) {
    // Another client takes Alt+Shift+Tab first (Num Lock off, Caps Lock off).
    xcb_void_cookie_t c =
        xcb_grab_key_checked(desk.xcb(), 0, desk.root(), XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT,
                             K::kTab, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(desk.xcb(), c), nullptr);

    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.running());
    bool named = false;
    for (auto& text : sim.log().texts())
        named = named || (text.find("Alt+Shift+Tab") != std::string::npos &&
                          text.find("Openbox") != std::string::npos);
    EXPECT_TRUE(named) << "no log line names the chord and the window manager";
    EXPECT_EQ(sim.log().count("event tap could not be created"), 1u);

    // Nothing of the failed tap is left: its other chords reach the client.
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    ASSERT_TRUE(clientGetsMarker());
    EXPECT_TRUE(clientGot("key press 23 "));
    xcb_ungrab_key(desk.xcb(), K::kTab, desk.root(), XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    desk.sync();
}

TEST_F(KeyTapOnX, FlagsStateReadsTheHeldModifiers) {
    keys.press(K::kAltL);
    keys.press(K::kShiftL);
    keys.sync();
    EXPECT_EQ(source.flagsState() & KeyTap::kModifierMask, kCmd | kFlagShift);
    keys.release(K::kShiftL);
    keys.release(K::kAltL);
    keys.press(K::kSuperL);
    keys.sync();
    EXPECT_EQ(source.flagsState() & KeyTap::kModifierMask, kFlagAlternate);
    keys.release(K::kSuperL);
    keys.sync();
    EXPECT_EQ(source.flagsState() & KeyTap::kModifierMask, 0u);
}

// The tap on its own, with a callback the test controls.
class EventTapOnX : public KeysOnX {
  protected:
    struct Seen {
        std::uint32_t type;
        KeyEvent event;
    };
    SimLog log;
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Seen> seen;
    bool stall = false;  // the next key-down waits until this is cleared
    std::unique_ptr<X11EventTap> tap;
    std::thread thread;

    // Hold + Tab opens a list the way the decision does; everything else passes.
    bool decide(std::uint32_t type, const KeyEvent& e) {
        std::unique_lock lock(mu);
        seen.push_back({type, e});
        cv.notify_all();
        if (type == kTapDisabledByTimeout) {
            tap->enable(true);
            return true;
        }
        if (type == kKeyDown && stall) cv.wait(lock, [&] { return !stall; });
        if (type == kKeyDown && e.keyCode == KeyTap::kTab && (e.flags & kCmd)) {
            tap->setListOpen(true);
            return false;
        }
        if (type == kFlagsChanged && !(e.flags & kCmd)) tap->setListOpen(false);
        return true;
    }

    void start() {
        tap = X11EventTap::create(
            {}, KeyTap::kEventMask,
            [this](std::uint32_t type, const KeyEvent& e) { return decide(type, e); },
            {kCmd, {KeyTap::kTab, KeyTap::kGrave}}, log);
        ASSERT_TRUE(tap);
        thread = std::thread([this] { tap->run(); });
    }
    void TearDown() override {
        {
            std::lock_guard lock(mu);
            stall = false;
            cv.notify_all();
        }
        if (tap) tap->invalidate();
        if (thread.joinable()) thread.join();
    }
    bool waitSeen(std::size_t n) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(3), [&] { return seen.size() >= n; });
    }
    std::vector<Seen> seenNow() {
        std::lock_guard lock(mu);
        return seen;
    }
};

TEST_F(EventTapOnX, KeysArriveInTheMacsTermsWithRepeatsFlagged) {
    start();
    keys.press(K::kAltL);
    keys.press(K::kTab);
    // Held past the server's repeat delay: repeats are presses flagged as such.
    auto repeated = [&] {
        for (auto& e : seenNow())
            if (e.event.autorepeat) return true;
        return false;
    };
    ASSERT_TRUE(desk.waitFor(repeated, 5.0));
    keys.release(K::kTab);
    keys.press(K::kA);
    keys.release(K::kA);
    keys.release(K::kAltL);
    ASSERT_TRUE(desk.waitFor([&] { return seenNow().back().type == kFlagsChanged; }, 3.0));
    auto s = seenNow();
    struct Expected {
        std::uint32_t type;
        std::int64_t code;
        std::uint64_t flags;
        bool repeat;
    };
    std::vector<Expected> expected{{kKeyDown, KeyTap::kTab, kCmd, false}};
    for (std::size_t i = 1; i + 4 < s.size(); ++i)
        expected.push_back({kKeyDown, KeyTap::kTab, kCmd, true});
    expected.insert(expected.end(), {{kKeyUp, KeyTap::kTab, kCmd, false},
                                     {kKeyDown, 0, kCmd, false},
                                     {kKeyUp, 0, kCmd, false},
                                     {kFlagsChanged, 55, 0, false}});
    ASSERT_EQ(s.size(), expected.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].type, expected[i].type);
        EXPECT_EQ(s[i].event.keyCode, expected[i].code);
        EXPECT_EQ(s[i].event.flags & KeyTap::kModifierMask, expected[i].flags);
        EXPECT_EQ(s[i].event.autorepeat, expected[i].repeat);
    }
    ASSERT_TRUE(desk.waitFor([&] { return !tap->holdsKeyboard(); }, 2.0));
    ASSERT_TRUE(clientGetsMarker());
    EXPECT_FALSE(clientGot("key press 38 "));
    EXPECT_FALSE(clientGot("key press 23 "));
}

TEST_F(EventTapOnX, KeyboardMappingChangeGrabsAgain) {
    start();
    ASSERT_TRUE(desk.waitFor([&] { return tap->grabRounds() >= 1; }, 2.0));
    const std::uint64_t rounds = tap->grabRounds();

    // Alt moves from Mod1 to Mod3: the old grabs no longer match Alt+Tab.
    auto reply =
        xcb_get_modifier_mapping_reply(desk.xcb(), xcb_get_modifier_mapping(desk.xcb()), nullptr);
    ASSERT_TRUE(reply);
    const int per = reply->keycodes_per_modifier;
    std::vector<xcb_keycode_t> original(xcb_get_modifier_mapping_keycodes(reply),
                                        xcb_get_modifier_mapping_keycodes(reply) + 8 * per);
    std::free(reply);
    auto moved = original;
    for (int i = 0; i < per; ++i) std::swap(moved[3 * per + i], moved[5 * per + i]);
    auto set = [&](const std::vector<xcb_keycode_t>& map) {
        auto r = xcb_set_modifier_mapping_reply(
            desk.xcb(),
            xcb_set_modifier_mapping(desk.xcb(), static_cast<std::uint8_t>(per), map.data()),
            nullptr);
        bool ok = r && r->status == XCB_MAPPING_STATUS_SUCCESS;
        std::free(r);
        return ok;
    };
    ASSERT_TRUE(set(moved));
    EXPECT_TRUE(desk.waitFor([&] { return tap->grabRounds() > rounds; }, 3.0));

    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    ASSERT_TRUE(waitSeen(3));
    EXPECT_EQ(seenNow()[0].event.keyCode, KeyTap::kTab);
    EXPECT_EQ(seenNow()[0].event.flags & kCmd, kCmd);
    EXPECT_TRUE(set(original));
}

TEST_F(EventTapOnX, StalledDecisionNeverLeavesTheKeyboardFrozen) {
    start();
    {
        std::lock_guard lock(mu);
        stall = true;
    }
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    // Answered for the stalled callback: Tab goes on to the client, and so
    // does what is typed while the callback still hangs.
    ASSERT_TRUE(client.waitLine("key press 23 ", 3.0));
    ASSERT_TRUE(clientGetsMarker());
    EXPECT_TRUE(desk.waitFor(
        [&] {
            return log.count("a key decision did not come back in time: the key was passed on") ==
                   1;
        },
        2.0));

    {
        std::lock_guard lock(mu);
        stall = false;
        cv.notify_all();
    }
    // Back from the stall, the tap is told it was disabled, is re-enabled by
    // the callback and grabs its chords again.
    ASSERT_TRUE(desk.waitFor(
        [&] {
            for (auto& s : seenNow())
                if (s.type == kTapDisabledByTimeout) return true;
            return false;
        },
        3.0));
    ASSERT_TRUE(desk.waitFor([&] { return tap->grabCount() > 0; }, 3.0));
    // The late answer opened a list as far as the decision knows: the tap
    // holds the keyboard until the hold key's release closes it.
    const std::size_t before = seenNow().size();
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    auto tabSeen = [&] {
        auto s = seenNow();
        for (std::size_t i = before; i < s.size(); ++i)
            if (s[i].type == kKeyDown && s[i].event.keyCode == KeyTap::kTab) return true;
        return false;
    };
    EXPECT_TRUE(desk.waitFor(tabSeen, 3.0));
    ASSERT_TRUE(desk.waitFor([&] { return !tap->holdsKeyboard(); }, 3.0));
    EXPECT_TRUE(clientGetsMarker());
}

}  // namespace
}  // namespace pennik::x11test
