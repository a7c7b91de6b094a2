// The Wayland key source on a real sway: the binding's request, the keyboard surface taking
// the keyboard while the list is open and giving it back, keys from the seat's keyboard (the
// virtual keyboard) by place with the flags, the quick tap, key repeat, and the bound on a
// keyboard that never comes. The key decision is the program's own, run as KeyTap runs it.
#include "platform/wayland/WaylandKeySource.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "input/KeyTap.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDispatch.h"
#include "platform/sim/SimLog.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/wayland/fixture/VirtualKeyboard.h"

namespace pennik {
namespace {

using wltest::SwayHeadless;
using wltest::TestWindow;
using wltest::VirtualKeyboard;
using Open = WaylandKeySource::Open;
using Command = KeyTap::Command;

constexpr double kBound = 5;  // seconds: the compositor's answers, on a loaded machine too
constexpr std::uint64_t kCmd = kFlagCommand;

struct Heard {
    std::uint32_t type;
    std::int64_t keyCode;
    std::uint64_t flags;
    bool autorepeat;
    char32_t character;
};

// What the tap handed on and what the decision made of it, as the tap thread left them.
class Record {
  public:
    void add(const Heard& heard, const std::optional<Command>& command) {
        std::lock_guard lock(mu_);
        heard_.push_back(heard);
        if (command) commands_.push_back(*command);
        cv_.notify_all();
    }
    template <typename Predicate>
    bool waitFor(Predicate&& done, double bound = kBound) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::duration<double>(bound),
                            [&] { return done(heard_, commands_); });
    }
    std::vector<Heard> heard() {
        std::lock_guard lock(mu_);
        return heard_;
    }
    template <typename C>
    std::size_t count() {
        std::lock_guard lock(mu_);
        return static_cast<std::size_t>(std::count_if(
            commands_.begin(), commands_.end(), [](const Command& c) { return c.holds<C>(); }));
    }
    std::vector<Command> commands() {
        std::lock_guard lock(mu_);
        return commands_;
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Heard> heard_;
    std::vector<Command> commands_;
};

template <typename C>
auto has(std::size_t n = 1) {
    return [n](const std::vector<Heard>&, const std::vector<Command>& commands) {
        return static_cast<std::size_t>(
                   std::count_if(commands.begin(), commands.end(),
                                 [](const Command& c) { return c.holds<C>(); })) >= n;
    };
}

template <typename C>
bool lastIs(const std::vector<Command>& commands) {
    return !commands.empty() && commands.back().holds<C>();
}

bool heardKey(const std::vector<Heard>& heard, std::uint32_t type, std::int64_t key,
              bool autorepeat = false) {
    return std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
        return h.type == type && h.keyCode == key && h.autorepeat == autorepeat;
    });
}

// The source and its tap served on a thread of their own, as KeyTap serves them.
struct Tapped {
    SimDispatch dispatch;
    SimLog log;
    std::unique_ptr<WaylandKeySource> source;
    std::unique_ptr<EventTap> tap;
    std::atomic<EventTap*> live{nullptr};
    std::thread thread;
    KeyTap::State state;  // the tap thread's
    Record record;

    explicit Tapped(const SwayHeadless& sway) {
        source = std::make_unique<WaylandKeySource>(dispatch, log, sway.socketPath());
        source->setTriggers(kCmd, {KeyTap::kTab, KeyTap::kGrave});
        tap = source->createTap(KeyTap::kEventMask, [this](std::uint32_t type, const KeyEvent& e) {
            const bool wasOpen = state.open;
            auto d = KeyTap::decide(type, e.keyCode, e.flags, e.autorepeat, state, e.character);
            if (state.open != wasOpen) live.load()->setListOpen(state.open);
            record.add({type, e.keyCode, e.flags, e.autorepeat, e.character}, d.command);
            return !d.swallow;
        });
        if (!tap) return;
        live = tap.get();
        thread = std::thread([this] {
            tap->enable(true);
            tap->run();
        });
    }
    ~Tapped() {
        if (tap) tap->invalidate();
        if (thread.joinable()) thread.join();
    }
};

class WaylandKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        // A quick repeat, so that the repeat test waits little.
        sway = SwayHeadless::start({.config = {"input type:keyboard repeat_delay 150",
                                               "input type:keyboard repeat_rate 40"}},
                                   &why);
        ASSERT_TRUE(sway) << why;
        keys = VirtualKeyboard::create(*sway, &why);
        ASSERT_TRUE(keys) << why;
        window = TestWindow::open(*sway, {.appId = "editor", .title = "Editor"}, &why);
        ASSERT_TRUE(window) << why;
        ASSERT_TRUE(sway->waitFor([&] { return window->focused(); }, kBound));
        ASSERT_TRUE(window->waitLine("keyboard-enter", kBound));
        tapped = std::make_unique<Tapped>(*sway);
        ASSERT_TRUE(tapped->tap) << sway->log();
    }
    void TearDown() override { tapped.reset(); }

    // The keyboard surface has the keyboard: the list's keys come to the tap.
    void waitForKeyboard() {
        ASSERT_TRUE(wltest::waitUntil([&] { return tapped->source->hasKeyboard(); }, kBound))
            << sway->log();
    }
    // The list's surface is gone and the window has the keyboard again: its next key is its own.
    void expectKeyboardBack() {
        ASSERT_TRUE(wltest::waitUntil([&] { return !tapped->source->hasKeyboard(); }, kBound));
        ASSERT_TRUE(window->waitLine("keyboard-enter", kBound));
        ASSERT_TRUE(keys->tap(KEY_A));
        auto line = window->waitLine("key ", kBound);
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, "key " + std::to_string(KEY_A)) << "no key of the list's reached it";
    }

    std::unique_ptr<SwayHeadless> sway;
    std::unique_ptr<VirtualKeyboard> keys;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<Tapped> tapped;
};

TEST_F(WaylandKeys, TheListsKeysComeByPlaceWithTheirFlagsAndTheKeyboardGoesBackAfter) {
    Record& record = tapped->record;
    ASSERT_TRUE(keys->press(KEY_LEFTALT));
    ASSERT_TRUE(window->waitLine("key " + std::to_string(KEY_LEFTALT), kBound));
    tapped->source->requestOpen(Open::forward);
    ASSERT_TRUE(record.waitFor(has<Command::Open>()));
    EXPECT_EQ(tapped->source->flagsState() & KeyTap::kModifierMask, kCmd)
        << "the chord counts as held until the keyboard comes";
    waitForKeyboard();
    EXPECT_EQ(tapped->source->flagsState() & KeyTap::kModifierMask, kCmd);

    ASSERT_TRUE(keys->tap(KEY_Z));
    ASSERT_TRUE(keys->tap(KEY_TAB));
    ASSERT_TRUE(keys->press(KEY_LEFTSHIFT));
    ASSERT_TRUE(keys->tap(KEY_TAB));
    ASSERT_TRUE(keys->release(KEY_LEFTSHIFT));
    ASSERT_TRUE(record.waitFor([](const std::vector<Heard>& heard, const std::vector<Command>&) {
        return heard.size() >= 10 && heard.back().type == kFlagsChanged;
    }));
    // The binding again while the list is open: the trigger key alone, so the selection moves.
    tapped->source->requestOpen(Open::backward);
    ASSERT_TRUE(record.waitFor(has<Command::Previous>(2)));
    ASSERT_TRUE(keys->release(KEY_LEFTALT));
    ASSERT_TRUE(record.waitFor(has<Command::Release>()));

    const auto heard = record.heard();
    auto at = [&](std::size_t i) { return i < heard.size() ? heard[i] : Heard{}; };
    struct Want {
        std::uint32_t type;
        std::int64_t key;
        std::uint64_t flags;
        char32_t character;
    };
    const Want wants[] = {
        {kFlagsChanged, 55, kCmd, 0},               // the request: the chord as if pressed
        {kKeyDown, 48, kCmd, 0},                    //
        {kKeyDown, 6, kCmd, U'z'},                  // z by its place
        {kKeyUp, 6, kCmd, 0},                       //
        {kKeyDown, 48, kCmd, U'\t'},                // Tab from the keyboard
        {kKeyUp, 48, kCmd, 0},                      //
        {kFlagsChanged, 56, kCmd | kFlagShift, 0},  // Shift down
        {kKeyDown, 48, kCmd | kFlagShift, 0},       // Shift+Tab types no character
        {kKeyUp, 48, kCmd | kFlagShift, 0},         //
        {kFlagsChanged, 56, kCmd, 0},               // Shift up
        {kKeyDown, 48, kCmd | kFlagShift, 0},       // the backward request
        {kFlagsChanged, 55, 0, 0},                  // Alt up: the release
    };
    ASSERT_EQ(heard.size(), std::size(wants));
    for (std::size_t i = 0; i < std::size(wants); ++i) {
        EXPECT_EQ(at(i).type, wants[i].type) << "event " << i;
        EXPECT_EQ(at(i).keyCode, wants[i].key) << "event " << i;
        EXPECT_EQ(at(i).flags & KeyTap::kModifierMask, wants[i].flags) << "event " << i;
        EXPECT_EQ(at(i).character, wants[i].character) << "event " << i;
    }
    const auto commands = record.commands();
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_TRUE(commands[0].holds<Command::Open>());
    EXPECT_TRUE(commands[1].holds<Command::Type>());
    EXPECT_TRUE(commands[2].holds<Command::Next>());
    EXPECT_TRUE(commands[3].holds<Command::Previous>());
    EXPECT_TRUE(commands[4].holds<Command::Previous>());
    EXPECT_TRUE(commands[5].holds<Command::Release>());
    EXPECT_EQ(tapped->source->requests(), 2u);
    expectKeyboardBack();
}

TEST_F(WaylandKeys, AQuickTapReleasedBeforeTheSurfaceMappedIsTheReleaseAtOnce) {
    // Alt was let go before the surface had the keyboard: the modifiers at its arrival say so.
    tapped->source->requestOpen(Open::forward);
    ASSERT_TRUE(tapped->record.waitFor(has<Command::Release>())) << sway->log();
    const auto heard = tapped->record.heard();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].type, kFlagsChanged);
    EXPECT_EQ(heard[0].flags, kCmd);
    EXPECT_EQ(heard[1].type, kKeyDown);
    EXPECT_EQ(heard[1].keyCode, KeyTap::kTab);
    EXPECT_EQ(heard[2].type, kFlagsChanged);
    EXPECT_EQ(heard[2].flags & kCmd, 0u);
    const auto commands = tapped->record.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_TRUE(commands[0].holds<Command::Open>());
    EXPECT_TRUE(commands[1].holds<Command::Release>());
    expectKeyboardBack();
}

TEST_F(WaylandKeys, AHeldKeyRepeatsUntilReleased) {
    Record& record = tapped->record;
    ASSERT_TRUE(keys->press(KEY_LEFTALT));
    tapped->source->requestOpen(Open::forward);
    waitForKeyboard();
    ASSERT_TRUE(keys->press(KEY_LEFT));
    ASSERT_TRUE(record.waitFor([](const std::vector<Heard>& heard, const std::vector<Command>&) {
        return std::count_if(heard.begin(), heard.end(), [](const Heard& h) {
                   return h.type == kKeyDown && h.keyCode == KeyTap::kLeftArrow && h.autorepeat;
               }) >= 2;
    }));
    EXPECT_GE(record.count<Command::Left>(), 3u) << "the arrow moves on with every repeat";
    ASSERT_TRUE(keys->release(KEY_LEFT));
    // A key after the release: by the time it comes, no repeat of the arrow may follow its
    // release.
    ASSERT_TRUE(keys->tap(KEY_X));
    ASSERT_TRUE(record.waitFor([](const std::vector<Heard>& heard, const std::vector<Command>&) {
        return heardKey(heard, kKeyDown, 7);
    }));
    const auto heard = record.heard();
    auto up = std::find_if(heard.begin(), heard.end(), [](const Heard& h) {
        return h.type == kKeyUp && h.keyCode == KeyTap::kLeftArrow;
    });
    ASSERT_NE(up, heard.end());
    EXPECT_TRUE(std::none_of(up, heard.end(), [](const Heard& h) { return h.autorepeat; }));
    ASSERT_TRUE(keys->release(KEY_LEFTALT));
    ASSERT_TRUE(record.waitFor(has<Command::Release>()));
}

TEST(WaylandKeysBinding, TheBindingsOwnKeyNeverReachesTheSurfaceSoNothingCountsTwice) {
    // The binding as a user writes it, running a marker instead of the program's request.
    std::string why;
    auto sway =
        SwayHeadless::start({.config = {"bindsym Mod1+Tab exec touch $bin/../home/bound"}}, &why);
    ASSERT_TRUE(sway) << why;
    auto keys = VirtualKeyboard::create(*sway, &why);
    ASSERT_TRUE(keys) << why;
    Tapped tapped(*sway);
    ASSERT_TRUE(tapped.tap);
    ASSERT_TRUE(keys->press(KEY_LEFTALT));
    tapped.source->requestOpen(Open::forward);
    ASSERT_TRUE(wltest::waitUntil([&] { return tapped.source->hasKeyboard(); }, kBound));

    ASSERT_TRUE(keys->tap(KEY_TAB));
    const std::string bound = sway->folder() + "/home/bound";
    ASSERT_TRUE(wltest::waitUntil([&] { return access(bound.c_str(), F_OK) == 0; }, kBound))
        << "the binding ran while the surface had the keyboard";
    ASSERT_TRUE(keys->tap(KEY_Z));
    ASSERT_TRUE(
        tapped.record.waitFor([](const std::vector<Heard>& heard, const std::vector<Command>&) {
            return heardKey(heard, kKeyDown, 6);
        }));
    const auto heard = tapped.record.heard();
    EXPECT_EQ(std::count_if(
                  heard.begin(), heard.end(),
                  [](const Heard& h) { return h.type == kKeyDown && h.keyCode == KeyTap::kTab; }),
              1)
        << "only the request's Tab: the binding's went to the compositor alone";
    EXPECT_EQ(tapped.record.count<Command::Next>(), 0u);
    ASSERT_TRUE(keys->release(KEY_LEFTALT));
    ASSERT_TRUE(tapped.record.waitFor(has<Command::Release>()));
}

TEST(WaylandKeysWithTheKeyTap, TheTapsOwnStartsAndTheSwitchersCloseServeTheList) {
    // The program's KeyTap over the source: it tells the triggers and creates the tap, opens
    // the list from the tap thread, and the switcher closes it from the main thread.
    std::string why;
    auto sway = SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    auto keys = VirtualKeyboard::create(*sway, &why);
    ASSERT_TRUE(keys) << why;
    auto window = TestWindow::open(*sway, {.appId = "editor", .title = "Editor"}, &why);
    ASSERT_TRUE(window) << why;
    ASSERT_TRUE(window->waitLine("keyboard-enter", kBound));

    SimDesktop sim;
    Platform platform{sim.platform()};
    Prefs prefs{sim.defaults()};
    AppLog appLog{sim.log()};
    WaylandKeySource source(sim.dispatch(), sim.log(), sway->socketPath());
    KeyTap tap{source, sim.dispatch(), platform.trust, prefs, appLog};
    std::vector<Command> received;
    tap.onCommand = [&](const Command& c) { received.push_back(c); };
    ASSERT_TRUE(tap.start());
    EXPECT_TRUE(tap.ready()) << "the compositor's binding holds every chord";
    // The main thread's side: its queue run as the commands come, no virtual time passing.
    auto heard = [&](auto done) {
        return wltest::waitUntil(
            [&] {
                sim.dispatch().runFor(0);
                return done();
            },
            kBound);
    };

    ASSERT_TRUE(keys->press(KEY_LEFTALT));
    source.requestOpen(Open::sameApp);
    ASSERT_TRUE(heard([&] { return lastIs<Command::Open>(received); }));
    EXPECT_TRUE(received.back().as<Command::Open>()->sameApp);
    ASSERT_TRUE(wltest::waitUntil([&] { return source.hasKeyboard(); }, kBound));
    ASSERT_TRUE(keys->tap(KEY_RIGHT));
    ASSERT_TRUE(heard([&] { return lastIs<Command::Right>(received); }));
    // The switcher's own close (a click outside, the last window gone): the keyboard goes back
    // though the hold key is still down.
    tap.markClosed(tap.openings());
    ASSERT_TRUE(wltest::waitUntil([&] { return !source.hasKeyboard(); }, kBound));
    ASSERT_TRUE(window->waitLine("keyboard-enter", kBound));
    ASSERT_TRUE(keys->tap(KEY_B));
    EXPECT_EQ(window->waitLine("key ", kBound), "key " + std::to_string(KEY_B));
    ASSERT_TRUE(keys->release(KEY_LEFTALT));
    tap.stop();
    EXPECT_EQ(source.requests(), 1u);
}

TEST(WaylandKeysNoKeyboard, TheHoldKeyCountsAsUpOnceTheKeyboardHasNotComeInTime) {
    // A seat with no keyboard: the surface never gets one, so the list's release watchdog must
    // see the hold key up after the bound.
    std::string why;
    auto sway = SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    Tapped tapped(*sway);
    ASSERT_TRUE(tapped.tap);
    tapped.source->requestOpen(Open::backward);
    ASSERT_TRUE(tapped.record.waitFor(has<Command::Open>()));
    EXPECT_EQ(tapped.source->flagsState(), kCmd | kFlagShift);
    tapped.dispatch.runFor(WaylandKeySource::kFocusBound);
    EXPECT_EQ(tapped.source->flagsState(), kFlagShift);
    EXPECT_FALSE(tapped.source->hasKeyboard());
}

}  // namespace
}  // namespace pennik
