#include "platform/qt/QtDispatch.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/qt/EventLoop.h"

namespace pennik {
namespace {

// A latch that background jobs wait on, with a bound so that a broken
// dispatch fails the test instead of hanging it.
class Gate {
  public:
    void open() {
        std::lock_guard lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// What the jobs and tasks of a test saw, from any thread.
class Journal {
  public:
    void add(std::string entry) {
        std::lock_guard lock(mu_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mu_);
        return entries_;
    }
    std::size_t size() const {
        std::lock_guard lock(mu_);
        return entries_.size();
    }

  private:
    mutable std::mutex mu_;
    std::vector<std::string> entries_;
};

class QtDispatchTest : public ::testing::Test {
  protected:
    QtDispatch dispatch;
    std::vector<std::string> violations;

    void SetUp() override {
        dispatch.onViolation = [this](const std::string& what) { violations.push_back(what); };
    }
};

TEST_F(QtDispatchTest, TasksFromSeveralThreadsRunOnMainInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);  // main thread only
    std::atomic<bool> offMain{false};
    std::vector<std::thread> feeders;
    for (int t = 0; t < kThreads; ++t)
        feeders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                dispatch.async([&, t, i] {
                    if (!dispatch.isMainThread()) offMain = true;
                    seen[t].push_back(i);
                });
        });
    for (auto& feeder : feeders) feeder.join();
    ASSERT_TRUE(runUntil([&] {
        for (auto& each : seen)
            if (each.size() < kEach) return false;
        return true;
    }));
    EXPECT_FALSE(offMain);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(QtDispatchTest, ATaskQueuedByATaskRunsAfterThoseWaitingAlsoInANestedLoop) {
    std::vector<std::string> order;
    dispatch.async([&] {
        order.push_back("a");
        dispatch.async([&] { order.push_back("c"); });
        // A modal loop (a menu, a dialog) must not stop the queue.
        QEventLoop nested;
        dispatch.async([&] { nested.quit(); });
        QTimer::singleShot(10000, &nested, &QEventLoop::quit);
        nested.exec();
        order.push_back("a done");
    });
    dispatch.async([&] { order.push_back("b"); });
    ASSERT_TRUE(runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "a done"}));
}

TEST_F(QtDispatchTest, DelayedTasksRunOnceNeverEarlyAndCancelledOnesNever) {
    std::vector<std::string> ran;
    const double start = dispatch.now();
    double firstAt = 0;
    auto first = dispatch.after(0.03, [&] {
        EXPECT_TRUE(dispatch.isMainThread());
        firstAt = dispatch.now();
        ran.push_back("first");
    });
    auto cancelled = dispatch.after(0.02, [&] { ran.push_back("cancelled"); });
    auto selfCancelling = TaskHandle();
    selfCancelling = dispatch.after(0.01, [&] {
        ran.push_back("self");
        selfCancelling->cancel();  // while it runs: harmless
    });
    cancelled->cancel();
    cancelled->cancel();
    // Later than all of them: once it ran, the others had their turn.
    dispatch.after(0.06, [&] { ran.push_back("witness"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() >= 3 && ran.back() == "witness"; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"self", "first", "witness"}));
    EXPECT_GE(firstAt - start, 0.03);
    first->cancel();  // after it ran
    EXPECT_TRUE(dispatch.activeTimers().empty());
    EXPECT_TRUE(violations.empty());
}

TEST_F(QtDispatchTest, RepeatingTimersTickUntilCancelledAndKeepTheirTolerance) {
    int ticks = 0;
    TaskHandle timer;
    timer = dispatch.repeating(0.005, 0, [&] {
        if (++ticks == 3) timer->cancel();
    });
    bool witness = false;
    ASSERT_TRUE(runUntil([&] { return ticks >= 3; }));
    dispatch.after(0.03, [&] { witness = true; });
    ASSERT_TRUE(runUntil([&] { return witness; }));
    EXPECT_EQ(ticks, 3);

    // The program's own timers: the switcher's watch, the permission polls.
    struct Case {
        double interval, tolerance;
        bool precise;
    };
    const Case cases[] = {{0.15, 0, true}, {1.5, 0.3, false}, {30, 5, false}};
    std::vector<TaskHandle> handles;
    for (const Case& c : cases)
        handles.push_back(dispatch.repeating(c.interval, c.tolerance, [] {}));
    auto timers = dispatch.activeTimers();
    ASSERT_EQ(timers.size(), std::size(cases));
    for (const Case& c : cases) {
        auto found = std::find_if(timers.begin(), timers.end(),
                                  [&](const auto& t) { return t.tolerance == c.tolerance; });
        ASSERT_NE(found, timers.end());
        EXPECT_DOUBLE_EQ(found->interval, c.interval);
        EXPECT_EQ(found->precise, c.precise) << c.interval;
        EXPECT_TRUE(found->repeats);
    }
    for (auto& handle : handles) handle->cancel();
    EXPECT_TRUE(dispatch.activeTimers().empty());
}

TEST(QtDispatchPools, TheHighestPriorityWaitingRunsFirstAndLowWorkNeverBlocksHigh) {
    QtDispatch dispatch(QtDispatch::Pools{1, 1, 1});
    Journal journal;
    Gate utility, initiated, interactive;
    auto blocker = [&](Gate& gate, const char* name) {
        return [&gate, &journal, name] {
            journal.add(name);
            EXPECT_TRUE(gate.wait());
        };
    };
    // Each pool's one thread taken, lowest first; an urgent job still runs
    // while the two lower pools are busy.
    dispatch.background(QoS::utility, blocker(utility, "U0"));
    ASSERT_TRUE(runUntil([&] { return journal.size() == 1; }));
    dispatch.background(QoS::userInitiated, blocker(initiated, "I0"));
    ASSERT_TRUE(runUntil([&] { return journal.size() == 2; }));
    dispatch.background(QoS::userInteractive, [&] { journal.add("X0"); });
    ASSERT_TRUE(runUntil([&] { return journal.size() == 3; }));
    dispatch.background(QoS::userInteractive, blocker(interactive, "X00"));
    ASSERT_TRUE(runUntil([&] { return journal.size() == 4; }));

    // Saturated: these wait, and the one thread set free (the utility pool's,
    // which may serve every queue) takes them by priority, FIFO within one.
    auto job = [&](const char* name) { return [&journal, name] { journal.add(name); }; };
    dispatch.background(QoS::utility, job("U1"));
    dispatch.background(QoS::userInitiated, job("I1"));
    dispatch.background(QoS::userInteractive, job("X1"));
    dispatch.background(QoS::utility, job("U2"));
    dispatch.background(QoS::userInitiated, job("I2"));
    dispatch.background(QoS::userInteractive, job("X2"));
    utility.open();
    ASSERT_TRUE(runUntil([&] { return journal.size() == 10; }));
    initiated.open();
    interactive.open();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"U0", "I0", "X0", "X00", "X1", "X2",
                                                           "I1", "I2", "U1", "U2"}));
}

TEST_F(QtDispatchTest, SleepBlocksOnlyBackgroundJobs) {
    std::atomic<double> slept{-1};
    dispatch.background(QoS::utility, [&] {
        const double before = dispatch.now();
        dispatch.sleep(0.02);
        slept = dispatch.now() - before;
    });
    ASSERT_TRUE(runUntil([&] { return slept >= 0; }));
    EXPECT_GE(slept, 0.02);
    EXPECT_TRUE(violations.empty());
}

TEST_F(QtDispatchTest, CallsFromTheWrongSideAreReported) {
    // The main thread never blocks; timers and shutdown belong to it.
    dispatch.sleep(0.01);
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0], "a blocking sleep on the main thread");

    auto handle = dispatch.after(10, [] {});
    std::thread foreign([&] {
        dispatch.sleep(0.01);
        dispatch.after(1, [] {});
        dispatch.repeating(1, 0, [] {});
        handle->cancel();
        dispatch.shutdown();
    });
    foreign.join();
    EXPECT_EQ(violations, (std::vector<std::string>{
                              "a blocking sleep on the main thread",
                              "a blocking sleep outside a background job",
                              "a delayed task off the main thread",
                              "a repeating timer off the main thread",
                              "cancelling a task or timer off the main thread",
                              "shutting down off the main thread",
                          }));
    // None of them took effect.
    EXPECT_EQ(dispatch.activeTimers().size(), 1u);
    EXPECT_FALSE(dispatch.shuttingDown());
}

TEST(QtDispatchDeathTest, ASleepOnTheMainThreadAborts) {
    EXPECT_DEATH(
        {
            QtDispatch dispatch;
            dispatch.sleep(0.01);
        },
        "dispatch: a blocking sleep on the main thread");
}

TEST_F(QtDispatchTest, ShutdownWaitsForRunningJobsAndDropsEverythingElse) {
    // What the jobs use lives on the heap and goes right after the shutdown,
    // as the program's instances do: a job still running then would use it
    // after it is freed.
    struct Shared {
        std::atomic<int> finished{0};
        std::vector<int> touched = std::vector<int>(64, 0);
    };
    auto shared = std::make_unique<Shared>();
    Shared& s = *shared;
    Gate gate;
    std::atomic<int> started{0};
    std::atomic<bool> lateRan{false};
    auto token = std::make_shared<int>(0);  // held by everything that must be dropped

    constexpr int kRunning = 6;  // two per pool, with Pools{2, 2, 2}
    QtDispatch pools(QtDispatch::Pools{2, 2, 2});
    const QoS levels[] = {QoS::userInteractive, QoS::userInitiated, QoS::utility};
    for (int i = 0; i < kRunning; ++i)
        pools.background(levels[i % 3], [&, i, token] {
            ++started;
            EXPECT_TRUE(gate.wait());
            pools.sleep(0.005);
            s.touched[static_cast<std::size_t>(i)] = 1;
            pools.async([&, token] { lateRan = true; });
            pools.background(QoS::userInteractive, [&, token] { lateRan = true; });
            ++s.finished;
        });
    ASSERT_TRUE(runUntil([&] { return started == kRunning; }));
    // Every thread busy: these never start.
    for (QoS qos : levels) pools.background(qos, [&, token] { lateRan = true; });
    pools.async([&, token] { lateRan = true; });
    pools.after(0, [&, token] { lateRan = true; });
    pools.repeating(0.001, 0, [&, token] { lateRan = true; });
    ASSERT_EQ(pools.activeTimers().size(), 2u);

    std::thread opener([&] {
        // Opens once the shutdown is under way, so that the jobs are surely
        // still running when it starts waiting.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pools.shuttingDown() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        gate.open();
    });
    pools.shutdown();
    opener.join();
    EXPECT_EQ(s.finished, kRunning);
    shared.reset();

    EXPECT_TRUE(pools.activeTimers().empty());
    EXPECT_EQ(token.use_count(), 1) << "a dropped task or job is still held";
    // Nothing is taken any more.
    pools.async([&] { lateRan = true; });
    pools.background(QoS::utility, [&] { lateRan = true; });
    auto handle = pools.after(0, [&] { lateRan = true; });
    handle->cancel();
    pools.shutdown();  // again: nothing
    QCoreApplication::processEvents();
    EXPECT_FALSE(lateRan);
}

}  // namespace
}  // namespace pennik
