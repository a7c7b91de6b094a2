// The key source on a real X server: chords grabbed on the root, the key
// decision's answers carried out (swallowed keys never reach the focused
// client, passed ones do), the keyboard always given back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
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

// Another client that holds chords, as a window manager's own switcher does,
// on a connection of its own.
class Holder {
  public:
    Holder() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Holder() { xcb_disconnect(c_); }
    // False when someone else has it already.
    bool grab(std::uint16_t mods, std::uint8_t keycode) {
        auto e =
            xcb_request_check(c_, xcb_grab_key_checked(c_, 0, root_, mods, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(e);
        return e == nullptr;
    }
    void letGo() {
        xcb_ungrab_key(c_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_;
};

std::size_t linesWith(SimLog& log, const std::string& part) {
    std::size_t n = 0;
    for (auto& text : log.texts()) n += text.find(part) != std::string::npos;
    return n;
}

// The window manager's switcher holds Alt+Tab and Alt+Shift+Tab (with no
// lock on): the tap takes Alt+grave all the same, leaves all of Alt+Tab to
// the client (also the forms nobody holds), tries again at its own pace
// with one log line for the refusal, and takes Alt+Tab once it is let go.
TEST_F(KeyTapOnX, AChordHeldElsewhereIsLeftWholeAndTakenOnceLetGo) {
    Holder holder;
    ASSERT_TRUE(holder.grab(XCB_MOD_MASK_1, K::kTab));
    ASSERT_TRUE(holder.grab(XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, K::kTab));
    int changes = 0;
    tap.onChordsChanged = [&] { ++changes; };

    ASSERT_TRUE(tap.start());
    EXPECT_TRUE(tap.ready());  // hold + grave opens a list
    EXPECT_FALSE(source.holdsChord(KeyTap::kTab));
    EXPECT_TRUE(source.holdsChord(KeyTap::kGrave));
    EXPECT_EQ(source.refusedChords(), (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab"}));
    EXPECT_EQ(linesWith(sim.log(),
                        "could not grab Alt+Tab, Alt+Shift+Tab: another client holds "
                        "it (window manager: Openbox)"),
              1u);
    EXPECT_EQ(sim.log().count("event tap could not be created"), 0u);

    keys.press(K::kAltL);
    keys.tap(K::kGrave);
    keys.release(K::kAltL);
    EXPECT_TRUE(receive({Command::open(false, true, false), Command::release()}));
    received.clear();
    // Under Num Lock nobody holds Alt+Tab, and still it is not half had.
    keys.tap(K::kNumLock);
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    keys.tap(K::kNumLock);
    ASSERT_TRUE(clientGetsMarker());
    EXPECT_TRUE(clientGot("key press 23 "));

    // Rounds go on while it is refused, and say nothing new.
    ASSERT_TRUE(desk.waitFor([&] { return source.grabRounds() >= 3; }, 5.0));
    EXPECT_EQ(linesWith(sim.log(), "could not grab"), 1u);

    holder.letGo();
    ASSERT_TRUE(desk.waitFor([&] { return source.holdsChord(KeyTap::kTab); }, 5.0));
    EXPECT_TRUE(source.refusedChords().empty());
    EXPECT_EQ(linesWith(sim.log(), "the key tap took Alt+Tab"), 1u);
    EXPECT_EQ(linesWith(sim.log(), "could not grab"), 1u);  // the one from the start
    EXPECT_TRUE(dispatch.pumpUntil([&] { return changes > 0; }, 2.0));
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    EXPECT_TRUE(receive({Command::open(false, false, false), Command::release()}));
}

// Every chord held elsewhere: the tap runs all the same, holds no grab at all
// and says it has nothing that opens a list.
TEST_F(KeyTapOnX, EveryChordHeldElsewhereIsARunningTapThatIsNotReady) {
    Holder holder;
    ASSERT_TRUE(holder.grab(XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2, K::kTab));
    ASSERT_TRUE(holder.grab(XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK, K::kGrave));
    ASSERT_TRUE(tap.start());
    EXPECT_TRUE(tap.running());
    EXPECT_FALSE(tap.ready());
    EXPECT_EQ(source.refusedChords(), (std::vector<std::string>{"Alt+Shift+Tab", "Alt+grave"}));
    EXPECT_EQ(linesWith(sim.log(), "has no chord that opens a list"), 1u);
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.tap(K::kGrave);
    keys.release(K::kAltL);
    ASSERT_TRUE(clientGetsMarker());
    EXPECT_TRUE(clientGot("key press 23 "));
    EXPECT_TRUE(clientGot("key press 49 "));
    dispatch.runPending();
    EXPECT_TRUE(received.empty());
}

// Control+Alt+Tab kept by the window manager for a switcher of its own: the
// sticky list is lost, Alt+Tab itself is not.
TEST_F(KeyTapOnX, AStickyFormHeldElsewhereDoesNotCostTheChord) {
    Holder holder;
    ASSERT_TRUE(holder.grab(XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL, K::kTab));
    ASSERT_TRUE(tap.start());
    EXPECT_TRUE(source.holdsChord(KeyTap::kTab));
    EXPECT_EQ(source.refusedChords(), (std::vector<std::string>{"Alt+Control+Tab"}));
    keys.press(K::kAltL);
    keys.press(K::kControlL);
    keys.tap(K::kTab);  // the holder's
    keys.release(K::kControlL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    EXPECT_TRUE(receive({Command::open(false, false, false), Command::release()}));
}

// openbox's own Alt+Tab, freed in its configuration and reloaded by hand
// while the program runs: the tap hears the reload and takes the chord.
TEST_F(KeyTapOnX, AChordFreedByAnOpenboxReconfigureIsTaken) {
    const std::string rc = desk.folder() + "/rc.xml";
    std::string original;
    {
        std::ifstream in(rc);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // openbox handles what it is sent in order: once it answers a request
    // sent after the reload's, the reload (and its key grabs) is done. A
    // probe grab instead could take the chord before openbox does.
    const xcb_window_t marker = xcb_generate_id(desk.xcb());
    xcb_create_window(desk.xcb(), XCB_COPY_FROM_PARENT, marker, desk.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    desk.watch(marker);
    auto reconfigure = [&](const std::string& text) {
        std::ofstream(rc) << text;
        if (std::system("openbox --reconfigure") != 0) return false;
        xcb_delete_property(desk.xcb(), marker, desk.atom("_NET_FRAME_EXTENTS"));
        xcb_client_message_event_t ask{};
        ask.response_type = XCB_CLIENT_MESSAGE;
        ask.format = 32;
        ask.window = marker;
        ask.type = desk.atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(desk.xcb(), 0, desk.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ask));
        desk.sync();
        return desk.waitFor(
            [&] { return desk.cardinals(marker, "_NET_FRAME_EXTENTS").has_value(); }, 5.0);
    };
    std::string bound = original;
    const std::string empty = "<keyboard></keyboard>";
    ASSERT_NE(bound.find(empty), std::string::npos);
    bound.replace(bound.find(empty), empty.size(),
                  "<keyboard><keybind key=\"A-Tab\"><action name=\"NextWindow\"/></keybind>"
                  "</keyboard>");
    ASSERT_TRUE(reconfigure(bound));
    ASSERT_FALSE(Holder().grab(XCB_MOD_MASK_1, K::kTab)) << "openbox did not take Alt+Tab";

    ASSERT_TRUE(tap.start());
    EXPECT_FALSE(source.holdsChord(KeyTap::kTab));
    ASSERT_TRUE(reconfigure(original));
    EXPECT_TRUE(desk.waitFor([&] { return source.holdsChord(KeyTap::kTab); }, 5.0));
    EXPECT_GE(source.reloadsHeard(), 1u);
    EXPECT_EQ(linesWith(sim.log(), "the key tap took Alt+Tab"), 1u);
    keys.press(K::kAltL);
    keys.tap(K::kTab);
    keys.release(K::kAltL);
    EXPECT_TRUE(receive({Command::open(false, false, false), Command::release()}));
    xcb_destroy_window(desk.xcb(), marker);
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
