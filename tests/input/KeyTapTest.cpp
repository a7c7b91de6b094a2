#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "input/KeyTap.h"
#include "platform/sim/SimDesktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"

namespace pennik {
namespace {

constexpr std::uint64_t kCmd = kFlagCommand;
constexpr std::uint64_t kOpt = kFlagAlternate;
constexpr std::int64_t kQ = 12;

// The simulated dispatcher, noting which thread hands each task to the main
// queue: for the tap, that is the thread its callback runs on.
class WitnessDispatch : public Dispatch {
  public:
    explicit WitnessDispatch(SimDispatch& inner) : inner_(inner) {}

    void async(std::function<void()> task) override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard lock(mu_);
            names_.insert(name);
            threads_.insert(std::this_thread::get_id());
        }
        inner_.async(std::move(task));
    }
    TaskHandle after(double s, std::function<void()> t) override { return inner_.after(s, t); }
    TaskHandle repeating(double i, double tol, std::function<void()> t) override {
        return inner_.repeating(i, tol, t);
    }
    void background(QoS q, std::function<void()> j) override { inner_.background(q, j); }
    void sleep(double s) override { inner_.sleep(s); }
    double now() override { return inner_.now(); }
    bool isMainThread() override { return inner_.isMainThread(); }
    void shutdown() override { inner_.shutdown(); }

    std::set<std::string> names() {
        std::lock_guard lock(mu_);
        return names_;
    }
    std::set<std::thread::id> threads() {
        std::lock_guard lock(mu_);
        return threads_;
    }

  private:
    SimDispatch& inner_;
    std::mutex mu_;
    std::set<std::string> names_;
    std::set<std::thread::id> threads_;
};

class KeyTapTest : public ::testing::Test {
  protected:
    SimDesktop sim;
    Platform platform{sim.platform()};
    Prefs prefs{sim.defaults()};
    AppLog appLog{sim.log()};
    WitnessDispatch dispatch{sim.dispatch()};
    KeyTap tap{platform.keys, dispatch, platform.trust, prefs, appLog};
    std::vector<Command> received;
    bool offMain = false;

    KeyTapTest() {
        tap.onCommand = [this](const Command& c) {
            offMain = offMain || !sim.dispatch().isMainThread();
            received.push_back(c);
        };
    }

    SimKeySource& keys() { return sim.keys(); }
    // Commands that reached the main thread since the last call.
    std::vector<Command> settle() {
        sim.dispatch().runUntilIdle();
        return std::exchange(received, {});
    }
    // Every key event was decided on the tap's own thread.
    void expectServedOnTapThread() {
        EXPECT_EQ(dispatch.names(), std::set<std::string>{"KeyTap"});
        EXPECT_EQ(dispatch.threads().count(std::this_thread::get_id()), 0u);
        EXPECT_FALSE(offMain);
    }
};

TEST_F(KeyTapTest, SecondStartReloadsWithoutASecondTap) {
    ASSERT_TRUE(tap.start());
    EXPECT_EQ(keys().tapCount(), 1u);
    EXPECT_EQ(keys().lastEventMask(), 0x1C00u);

    sim.defaults().set(Prefs::kHold, "option");
    prefs.set(Prefs::Switch::sameApp, false);
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(keys().tapCount(), 1u);
    EXPECT_EQ(tap.state().hold, 0x80000u);
    EXPECT_FALSE(tap.state().sameApp);

    keys().flagsChanged(kOpt);
    EXPECT_FALSE(keys().keyDown(KeyTap::kTab));
    EXPECT_FALSE(keys().keyUp(KeyTap::kTab));
    EXPECT_TRUE(keys().flagsChanged(0));
    EXPECT_EQ(settle(),
              (std::vector<Command>{Command::open(false, false, false), Command::release()}));

    keys().flagsChanged(kCmd);
    EXPECT_TRUE(keys().keyDown(KeyTap::kTab));
    EXPECT_TRUE(keys().keyUp(KeyTap::kTab));
    EXPECT_TRUE(settle().empty());

    EXPECT_EQ(dispatch.threads().size(), 1u);  // one tap thread across both starts
    expectServedOnTapThread();
}

// A source that sees only what it grabs learns the chords before the tap is
// created and on every re-read, and hears of each opening and closing in order, whether the
// decision or the switcher closes the list.
TEST_F(KeyTapTest, SourceIsToldTheChordsAndWhetherAListIsOpen) {
    ASSERT_TRUE(tap.start());
    const std::vector<std::int64_t> triggers{KeyTap::kTab, KeyTap::kGrave};
    auto told = keys().told();
    EXPECT_EQ(told.hold, kCmd);
    EXPECT_EQ(told.triggers, triggers);
    EXPECT_EQ(told.triggerCalls, 1u);  // by start(), before the creation
    EXPECT_FALSE(told.listOpen);

    sim.defaults().set(Prefs::kHold, "option");
    tap.reload();
    EXPECT_EQ(keys().told().hold, kOpt);
    tap.reload();  // unchanged, asked for again all the same
    EXPECT_EQ(keys().told().triggerCalls, 3u);

    keys().flagsChanged(kOpt);
    keys().keyDown(KeyTap::kTab);
    EXPECT_TRUE(keys().told().listOpen);
    keys().flagsChanged(0);  // release: the decision closes the list
    EXPECT_FALSE(keys().told().listOpen);
    settle();

    keys().flagsChanged(kOpt | kFlagControl);
    keys().keyDown(KeyTap::kTab);  // sticky: stays open past the release
    keys().flagsChanged(0);
    EXPECT_TRUE(keys().told().listOpen);
    settle();
    tap.markClosed(tap.openings() - 1);  // an older list: this one stays open
    EXPECT_TRUE(keys().told().listOpen);
    tap.markClosed(tap.openings());
    EXPECT_FALSE(keys().told().listOpen);
}

TEST_F(KeyTapTest, NoPermissionCreatesNothingUntilGranted) {
    sim.settings.trusted = false;
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.running());
    EXPECT_EQ(keys().tapCount(), 0u);
    EXPECT_TRUE(sim.log().lines().empty());
    keys().flagsChanged(kCmd);
    EXPECT_TRUE(keys().keyDown(KeyTap::kTab));
    EXPECT_FALSE(keys().fed().back().seen);

    sim.settings.trusted = true;
    EXPECT_TRUE(tap.start());
    EXPECT_TRUE(tap.running());
    EXPECT_EQ(keys().tapCount(), 1u);
    EXPECT_FALSE(keys().keyDown(KeyTap::kTab));
}

TEST_F(KeyTapTest, FailedCreationIsLoggedAndRetriedByTheNextStart) {
    keys().setTapCreationFails(true);
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.running());
    auto lines = sim.log().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "event tap could not be created");
    EXPECT_EQ(lines[0].level, LogLevel::error);

    keys().setTapCreationFails(false);
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(keys().tapCount(), 1u);
    EXPECT_EQ(sim.log().lines().size(), 1u);
}

TEST_F(KeyTapTest, StopWhileOpenLeavesTheListClosed) {
    ASSERT_TRUE(tap.start());
    keys().flagsChanged(kCmd);
    keys().keyDown(KeyTap::kTab);
    keys().keyUp(KeyTap::kTab);
    EXPECT_TRUE(tap.state().open);

    tap.stop();
    EXPECT_FALSE(tap.running());
    EXPECT_FALSE(tap.state().open);
    EXPECT_EQ(keys().tapCount(), 0u);
    EXPECT_TRUE(keys().keyDown(KeyTap::kTab));  // no tap: passes unseen
    EXPECT_FALSE(keys().fed().back().seen);
    keys().keyUp(KeyTap::kTab);

    // ⌘ still held: a fresh Tab opens rather than moving on. The first
    // opening, decided before the stop, never reaches the main thread.
    ASSERT_TRUE(tap.start());
    EXPECT_FALSE(keys().keyDown(KeyTap::kTab));
    EXPECT_EQ(settle(), (std::vector<Command>{Command::open(false, false, false)}));
    tap.stop();
    tap.stop();  // harmless when stopped
    EXPECT_EQ(keys().tapCount(), 0u);
}

TEST_F(KeyTapTest, DisabledNoticeReEnablesAndKeepsTheKeyState) {
    EXPECT_TRUE(tap.handle(kTapDisabledByTimeout, {}));  // no tap yet: just passes
    ASSERT_TRUE(tap.start());
    for (std::uint32_t reason : {kTapDisabledByTimeout, kTapDisabledByUserInput}) {
        SCOPED_TRACE(reason);
        keys().flagsChanged(kCmd);
        keys().disableTaps(reason);
        EXPECT_TRUE(keys().tapEnabled());
        EXPECT_FALSE(keys().keyDown(KeyTap::kTab));
        keys().keyUp(KeyTap::kTab);

        // Open now: a notice leaves it open, so Tab moves on.
        keys().disableTaps(reason);
        EXPECT_TRUE(tap.state().open);
        EXPECT_FALSE(keys().keyDown(KeyTap::kTab));
        EXPECT_TRUE(keys().fed().back().seen);
        keys().keyUp(KeyTap::kTab);
        keys().flagsChanged(0);
        EXPECT_EQ(settle(), (std::vector<Command>{Command::open(false, false, false),
                                                  Command::next(), Command::release()}));
    }
    expectServedOnTapThread();
}

TEST_F(KeyTapTest, SwallowedEventsNeverReachTheFrontApplication) {
    SimApp& app = sim.launch({.name = "Editor"});
    sim.activate(app);
    ASSERT_TRUE(tap.start());

    keys().flagsChanged(kCmd);
    keys().keyDown(KeyTap::kTab);
    keys().keyDown(kQ);
    keys().keyUp(kQ);
    keys().keyUp(KeyTap::kTab);
    keys().flagsChanged(0);
    keys().keyDown(kQ);

    std::vector<bool> delivered;
    for (const auto& f : keys().fed()) {
        EXPECT_TRUE(f.seen);
        EXPECT_EQ(f.target, f.delivered ? app.pid() : 0);
        delivered.push_back(f.delivered);
    }
    EXPECT_EQ(delivered, (std::vector<bool>{true, false, false, false, false, true, true}));
    EXPECT_EQ(settle(), (std::vector<Command>{Command::open(false, false, false),
                                              Command::type('q'), Command::release()}));
    EXPECT_TRUE(tap.state().swallowed.empty());
}

TEST_F(KeyTapTest, CommandsFromAnotherFeederArriveOnMainInKeyOrder) {
    ASSERT_TRUE(tap.start());
    constexpr int kRounds = 200;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int i = 0; i < kRounds; ++i) {
            keys().flagsChanged(kCmd);
            keys().keyDown(KeyTap::kTab);
            keys().keyUp(KeyTap::kTab);
            keys().keyDown(KeyTap::letters[i % 26].code);
            keys().keyUp(KeyTap::letters[i % 26].code);
            keys().keyDown(KeyTap::kTab);
            keys().keyUp(KeyTap::kTab);
            keys().flagsChanged(0);
        }
        fed = true;
    });
    // The main thread runs its queue while the events come in.
    std::vector<Command> got;
    while (!fed) {
        auto some = settle();
        got.insert(got.end(), some.begin(), some.end());
    }
    feeder.join();
    auto rest = settle();
    got.insert(got.end(), rest.begin(), rest.end());

    std::vector<Command> expected;
    for (int i = 0; i < kRounds; ++i) {
        expected.push_back(Command::open(false, false, false));
        expected.push_back(Command::type(KeyTap::letters[i % 26].letter));
        expected.push_back(Command::next());
        expected.push_back(Command::release());
    }
    EXPECT_EQ(got, expected);
    expectServedOnTapThread();
}

// A source that sees only what it grabs may be refused a chord: the tap runs
// with the others, says whether any opens a list, and hears on the main
// thread when a retry takes one.
TEST_F(KeyTapTest, ChordsHeldElsewhereAreLeftOutAndTakenOnceLetGo) {
    keys().holdElsewhere(kCmd, KeyTap::kTab, {"Alt+Tab", "Alt+Shift+Tab"});
    keys().holdElsewhere(kCmd, KeyTap::kGrave, {"Alt+grave"});
    int changes = 0;
    tap.onChordsChanged = [&] {
        EXPECT_TRUE(sim.dispatch().isMainThread());
        ++changes;
    };
    ASSERT_TRUE(tap.start());
    EXPECT_TRUE(tap.running());
    EXPECT_FALSE(tap.ready());
    EXPECT_EQ(sim.log().count("the key tap has no chord that opens a list: another program holds "
                              "them; it takes one as soon as it is let go"),
              1u);
    EXPECT_EQ(keys().refusedChords(),
              (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab", "Alt+grave"}));
    keys().flagsChanged(kCmd);
    EXPECT_TRUE(keys().keyDown(KeyTap::kTab));  // the other program's
    EXPECT_TRUE(keys().keyUp(KeyTap::kTab));
    keys().flagsChanged(0);
    EXPECT_TRUE(settle().empty());
    EXPECT_EQ(changes, 1);  // the creation's round found them held elsewhere

    // Hold + grave alone opens a list only while the same-application switch is on.
    keys().letGo(kCmd, KeyTap::kGrave);
    keys().retryChords();
    settle();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(tap.ready());
    EXPECT_EQ(keys().refusedChords(), (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab"}));
    prefs.set(Prefs::Switch::sameApp, false);
    tap.reload();
    EXPECT_FALSE(tap.ready());
    prefs.set(Prefs::Switch::sameApp, true);
    tap.reload();

    keys().letGo(kCmd, KeyTap::kTab);
    keys().retryChords();
    settle();
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(keys().refusedChords().empty());
    keys().flagsChanged(kCmd);
    EXPECT_FALSE(keys().keyDown(KeyTap::kTab));
    EXPECT_FALSE(keys().keyUp(KeyTap::kTab));
    keys().flagsChanged(0);
    EXPECT_EQ(settle(),
              (std::vector<Command>{Command::open(false, false, false), Command::release()}));
}

}  // namespace
}  // namespace pennik
