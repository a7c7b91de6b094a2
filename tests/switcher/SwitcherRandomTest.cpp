/*
 * Drives the switcher with seeded random key bursts from a second thread while the main thread
 * runs the event loop, then changes the desktop at random between bursts. At each pause it checks
 * that a closed list lets keys through and that a list whose hold key is up closes in time.
 * Throughout, record() collects the window ids and pids the store has held, and at the end the
 * focus and activation requests are checked against them. The seed fixes the keys and the picks,
 * but not how the two threads interleave.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/switcher/SwitcherFixture.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

// Long random key sequences, typed on a thread of their own while the desktop
// changes between runs of the main loop. What a user relies on must hold at
// every pause: a closed list gives the keyboard back, a released hold key
// closes the list, and every switch names a window the program knew.
class SwitcherRandom : public SwitcherTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    static constexpr int kRounds = 40;
    // Steps in one burst; a step is either one change of modifiers or one key pressed and let go.
    static constexpr int kBurst = 14;

    // Used on the main thread only. The typing thread has a generator of its own, since sharing
    // this one would be a data race.
    std::mt19937 rng{GetParam()};
    std::vector<SimApp*> apps;
    // These two sets only grow: a window may close between being picked and being asked for, and
    // such a request is still legitimate.
    std::set<std::uint32_t> heldIds;
    std::set<std::int32_t> heldPids;
    int nextName = 0;

    // Gives 0 to n - 1. n must be at least 1, so callers check for empty lists first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

    void record() {
        for (const auto& [id, item] : macStore(program->desktop()).items()) heldIds.insert(id);
        for (std::int32_t pid : macStore(program->desktop()).watched()) heldPids.insert(pid);
    }

    // The name counter never goes back, so no two applications added here share a name, even after
    // one has quit.
    SimApp& newApp() {
        SimApp& a = app("앱" + std::to_string(nextName++));
        apps.push_back(&a);
        return a;
    }
    // Ordinary windows sit on layer 0; others are left out. Minimised ones are included, and
    // callers test for them.
    std::vector<WindowId> windows() {
        std::vector<WindowId> out;
        for (WindowId id : sim.stacking())
            if (SimWindow* w = sim.findWindow(id); w && w->layer == 0) out.push_back(id);
        return out;
    }

    void changeDesktop() {
        std::vector<WindowId> all = windows();
        // Seven equal chances: 0 and 1 open a window and 5 starts an application with one, so
        // additions outnumber the single chances to close or quit and the desktop does not run
        // empty for long.
        switch (pick(7)) {
            case 0:
            case 1:
                if (!apps.empty()) window(*apps[pick(static_cast<int>(apps.size()))], "새 창");
                break;
            case 2:
                if (!all.empty()) sim.close(all[pick(static_cast<int>(all.size()))]);
                break;
            case 3:
                if (!all.empty()) {
                    WindowId id = all[pick(static_cast<int>(all.size()))];
                    if (sim.window(id).minimized())
                        sim.deminimize(id);
                    else
                        sim.minimize(id);
                }
                break;
            case 4:
                // Quits only when two or more are left, so at least one application remains to
                // open windows in.
                if (apps.size() > 1) {
                    const int at = pick(static_cast<int>(apps.size()));
                    sim.quit(*apps[static_cast<std::size_t>(at)]);
                    apps.erase(apps.begin() + at);
                }
                break;
            case 5: {
                SimApp& a = newApp();
                window(a, "문서");
                break;
            }
            default:
                // Focuses the first window in stacking order that is not minimised, and does
                // nothing when there is none.
                for (WindowId id : all)
                    if (!sim.window(id).minimized()) {
                        sim.focus(id);
                        break;
                    }
                break;
        }
    }

    // One burst of keys as a hand might type them.
    static void type(SimKeySource& keys, unsigned seed) {
        // Local to the call, so the keys depend on the seed alone and not on what the main thread
        // draws meanwhile.
        std::mt19937 r(seed);
        auto any = [&r](int n) { return std::uniform_int_distribution<int>(0, n - 1)(r); };
        // Tab is listed three times to make it three of the 19 equally likely entries, so that
        // lists get opened and moved through often.
        const std::int64_t codes[] = {KeyTap::kTab,
                                      KeyTap::kTab,
                                      KeyTap::kTab,
                                      KeyTap::kGrave,
                                      KeyTap::kDelete,
                                      KeyTap::kEscape,
                                      KeyTap::kReturn,
                                      KeyTap::kLeftArrow,
                                      KeyTap::kRightArrow,
                                      KeyTap::kDownArrow,
                                      KeyTap::kUpArrow,
                                      KeyTap::kForwardDelete,
                                      6 /* z */,
                                      40 /* k */,
                                      0 /* a */,
                                      12 /* q */,
                                      18 /* 1 */,
                                      20 /* 3 */,
                                      29 /* 0 */};
        // Five of the seven entries contain Command. The other two, nothing and Shift alone,
        // release it.
        const std::uint64_t flags[] = {kCmd, kCmd, kCmd, kCmd | kShift, kCmd | kCtrl, 0, kShift};
        for (int i = 0; i < kBurst; ++i) {
            const int what = any(10);
            if (what < 3) {
                keys.flagsChanged(flags[any(7)]);
            } else {
                const std::int64_t code = codes[any(static_cast<int>(std::size(codes)))];
                keys.keyDown(code);
                // One key in five gets a second key-down before its key-up, as a key held down
                // repeats.
                if (any(5) == 0) keys.keyDown(code, true);
                keys.keyUp(code);
            }
        }
    }
};

TEST_P(SwitcherRandom, TheKeyboardAndTheDesktopStayConsistent) {
    for (int i = 0; i < 4; ++i) {
        SimApp& a = newApp();
        // i % 3 + 1 windows each: 1, 2, 3 and 1, seven in all, present before the program
        // launches.
        for (int w = 0; w <= i % 3; ++w) window(a, "창 " + std::to_string(w));
    }
    launch();
    // The handler already installed is kept and called from the new one; replacing it outright
    // would cut the switcher off from changes. record() goes first, so an id is noted before the
    // switcher can act on it.
    const auto inner = macStore(program->desktop()).onChange;
    macStore(program->desktop()).onChange = [this, inner] {
        record();
        if (inner) inner();
    };
    // Picks up what the store found during launch, before the hook was in place.
    record();

    int opens = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<bool> done{false};
        // Rounds stay below 1000, so no two pairs of parameter and round share a seed: parameter
        // 3, round 7 gives 3007.
        const unsigned seed = GetParam() * 1000 + static_cast<unsigned>(round);
        // The thread holds references to `done` and `sim`; the join below must come before this
        // round's scope ends.
        std::thread feeder([this, seed, &done] {
            type(sim.keys(), seed);
            done = true;
        });
        while (!done) {
            // Slices of 1 to 30 ms let the main loop handle keys in the middle of a burst, not
            // just after it.
            run(0.001 * (1 + pick(30)));
            record();
        }
        feeder.join();
        // Clears the held modifiers without sending an event, so only the watchdog can notice.
        if (chance(0.15)) sim.keys().setHeldFlags(0);  // a release the tap never saw
        if (chance(0.1)) sim.keys().disableTaps(kTapDisabledByTimeout);
        run(0.05);
        record();

        // A closed list gives the keyboard back.
        if (!switcher.isOpen()) {
            EXPECT_FALSE(tapOpen());
            EXPECT_TRUE(sim.keys().keyDown(12));  // an ordinary key reaches the application
            sim.keys().keyUp(12);
        }
        // A released hold key closes a list that is not sticky, at the latest
        // when the watchdog has seen it three times.
        if (switcher.isOpen() && !switcher.sticky() && !(sim.keys().flagsState() & kCmd)) {
            // One interval and 0.01 s more than the three looks need, as slack.
            run(3 * Switcher::kWatchInterval + Switcher::kWatchInterval + 0.01);
            EXPECT_FALSE(switcher.isOpen());
            EXPECT_FALSE(tapOpen());
        }

        // None, one or two changes, each followed by 0 to 0.39 s, so the next burst may begin
        // before the store has caught up.
        for (int n = pick(3); n > 0; --n) {
            changeDesktop();
            run(0.01 * pick(40));
            record();
        }
    }
    // Ends any list still open and gives outstanding requests time to be made before they are
    // checked.
    release();
    run(2);
    record();

    for (const SimRequest& r : sim.requests(Kind::setFront))
        EXPECT_TRUE(heldIds.count(r.window)) << "focus request for unknown window " << r.window;
    for (const SimRequest& r : sim.requests(Kind::activate))
        EXPECT_TRUE(heldPids.count(r.pid)) << "activation of unknown process " << r.pid;
    for (const std::string& line : sim.log().texts())
        if (line.rfind("open desktop=", 0) == 0) ++opens;
    // The run really switched: the checks above were not vacuous.
    EXPECT_GT(opens, 5);
    // With no focus request at all, the loop over them would pass without checking anything.
    EXPECT_GT(sim.count(Kind::setFront), 0u);
}

// Each seed is a test of its own, so a failure names the sequence to run again.
INSTANTIATE_TEST_SUITE_P(Seeds, SwitcherRandom, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
}  // namespace pennik
