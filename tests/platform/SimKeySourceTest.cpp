/*
 * Feeds keys into the simulated keyboard and checks what a tap, the front application and the
 * record of fed events make of them. A fed key goes from the test thread to the tap's callback on
 * a second thread, and the feeding call returns the callback's verdict. The feeder therefore waits
 * for whoever serves the tap, and an enabled tap that nobody serves blocks it until the tap is
 * invalidated. Disabled or invalidated taps are passed by.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

// A tap like the program's: swallows Tab key-downs, re-enables itself on a
// disable notice, served on a thread of its own.
struct TapThread {
    std::unique_ptr<EventTap> tap;
    std::thread thread;
    std::atomic<std::thread::id> servedOn{};
    std::vector<std::uint32_t> notices;  // read after the thread ended

    // The tap is stored before its thread starts, because the callback uses the member to
    // re-enable itself. When creation fails, no thread is started and the tap stays null.
    TapThread(KeySource& keys) {
        tap = keys.createTap(0x1C00, [this](std::uint32_t type, const KeyEvent& e) {
            servedOn = std::this_thread::get_id();
            if (type == kTapDisabledByTimeout || type == kTapDisabledByUserInput) {
                notices.push_back(type);
                tap->enable(true);
                return true;
            }
            // False swallows the event: the press of key 48 is dropped, while its release and
            // other keys pass.
            return !(type == kKeyDown && e.keyCode == 48);
        });
        if (tap) thread = std::thread([this] { tap->run(); });
    }
    ~TapThread() { stop(); }
    // Invalidating comes first because it is what lets run() return; joining before that would
    // wait forever. The joinable check lets the destructor repeat a stop the test already made.
    void stop() {
        if (tap) tap->invalidate();
        if (thread.joinable()) thread.join();
    }
};

TEST(SimKeySource, VerdictIsTheTapsAndDeliveryGoesToTheFrontmost) {
    SimDesktop sim;
    auto& app = sim.launch({.name = "A"});
    sim.activate(app);
    SimKeySource& keys = sim.keys();
    TapThread tap(sim.platform().keys);
    ASSERT_TRUE(tap.tap);
    EXPECT_EQ(keys.lastEventMask(), 0x1C00u);

    EXPECT_TRUE(keys.flagsChanged(kFlagCommand));
    EXPECT_FALSE(keys.keyDown(48));
    EXPECT_TRUE(keys.keyUp(48));
    EXPECT_TRUE(keys.keyDown(0));
    EXPECT_NE(tap.servedOn.load(), std::this_thread::get_id());

    auto fed = keys.fed();
    ASSERT_EQ(fed.size(), 4u);
    EXPECT_EQ(fed[0].event.keyCode, SimKeySource::kCommandKey);
    EXPECT_EQ(fed[1].event.flags, kFlagCommand);  // key events carry the held modifiers
    EXPECT_TRUE(fed[1].seen);
    EXPECT_FALSE(fed[1].delivered);
    EXPECT_EQ(fed[1].target, 0);
    EXPECT_EQ(fed[2].target, app.pid());

    tap.stop();
    EXPECT_EQ(keys.tapCount(), 0u);
    EXPECT_TRUE(keys.keyDown(48));  // no tap: straight through, unseen
    EXPECT_FALSE(keys.fed().back().seen);
}

TEST(SimKeySource, FlagsFollowEventsAndMissedReleases) {
    SimDesktop sim;
    KeySource& source = sim.platform().keys;
    sim.keys().flagsChanged(kFlagCommand | kFlagShift);
    EXPECT_EQ(source.flagsState(), kFlagCommand | kFlagShift);
    sim.keys().setHeldFlags(0);
    EXPECT_EQ(source.flagsState(), 0u);
    // Setting the held flags changes the state without an event, like a release nobody reported,
    // so the record still holds just the first change.
    EXPECT_EQ(sim.keys().fed().size(), 1u);
}

TEST(SimKeySource, DisabledTapGetsTheNoticeOnItsThreadAndIsBypassedMeanwhile) {
    SimDesktop sim;
    SimKeySource& keys = sim.keys();
    TapThread tap(sim.platform().keys);
    tap.tap->enable(false);
    EXPECT_TRUE(keys.keyDown(48));
    EXPECT_FALSE(keys.fed().back().seen);
    tap.tap->enable(true);

    keys.disableTaps(kTapDisabledByTimeout);
    // The tap re-enabled itself from its own callback.
    EXPECT_TRUE(keys.tapEnabled());
    EXPECT_FALSE(keys.keyDown(48));
    keys.disableTaps(kTapDisabledByUserInput);
    // Joining the thread comes before reading the notices, since the callback fills that vector
    // without a lock.
    tap.stop();
    EXPECT_EQ(tap.notices,
              (std::vector<std::uint32_t>{kTapDisabledByTimeout, kTapDisabledByUserInput}));
}

TEST(SimKeySource, CreationCanFailAndInvalidateReleasesAWaitingFeeder) {
    SimDesktop sim;
    sim.keys().setTapCreationFails(true);
    EXPECT_FALSE(sim.platform().keys.createTap(0x1C00, [](auto, auto&) { return true; }));
    sim.keys().setTapCreationFails(false);

    // A tap nobody serves holds the event until it is invalidated.
    auto tap = sim.platform().keys.createTap(0x1C00, [](auto, auto&) { return false; });
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        sim.keys().keyDown(48);
        done = true;
    });
    // The wait is bounded, so a feeder that never arrives ends in the assertion below and not in
    // an endless loop.
    for (int i = 0; i < 1000000 && sim.keys().heldEvents() == 0; ++i) std::this_thread::yield();
    ASSERT_EQ(sim.keys().heldEvents(), 1u);
    EXPECT_FALSE(done);
    tap->invalidate();
    feeder.join();
    // The callback would have swallowed the key, but it never ran, so the key is delivered and
    // marked unseen.
    EXPECT_TRUE(sim.keys().fed().at(0).delivered);
    EXPECT_FALSE(sim.keys().fed().at(0).seen);
}

}  // namespace
}  // namespace pennik
