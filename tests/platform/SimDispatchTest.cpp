/*
 * Exercises the simulated dispatcher, whose clock moves only as the test runs it, so timing can be
 * checked exactly and without waiting. Tests queue main tasks, timers and background jobs, advance
 * with runFor or runUntilIdle, then look at the order of effects and the virtual time. The later
 * tests cover the two ways to finish, drain and shutdown, and the calls that are reported through
 * onViolation when made on the wrong thread.
 */
#include "platform/sim/SimDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pennik {
namespace {

TEST(SimDispatch, MainTasksRunInTimeOrderThenFifo) {
    SimDispatch d;
    std::vector<std::string> order;
    double t0 = d.now();
    d.after(0.3, [&] { order.push_back("c"); });
    d.async([&] { order.push_back("a"); });
    d.after(0.1, [&] { order.push_back("b1"); });
    d.after(0.1, [&] { order.push_back("b2"); });
    // The clock moves by the whole span, not just to the last task run: b2 ran at 0.1, yet the
    // time is then t0 + 0.2.
    d.runFor(0.2);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b1", "b2"}));
    EXPECT_DOUBLE_EQ(d.now(), t0 + 0.2);
    // A task due right at the end of the span, here at 0.3, still runs.
    d.runFor(0.1);
    EXPECT_EQ(order.back(), "c");
}

TEST(SimDispatch, CancelledTaskNeverRuns) {
    SimDispatch d;
    bool ran = false;
    auto h = d.after(0.1, [&] { ran = true; });
    h->cancel();
    EXPECT_TRUE(d.runUntilIdle());
    EXPECT_FALSE(ran);
}

TEST(SimDispatch, RepeatingTimerTicksUntilCancelled) {
    SimDispatch d;
    int ticks = 0;
    auto h = d.repeating(0.15, 0.01, [&] { ++ticks; });
    ASSERT_EQ(d.activeTimers().size(), 1u);
    EXPECT_DOUBLE_EQ(d.activeTimers()[0].interval, 0.15);
    // Ticks fall at 0.15, 0.30 and 0.45; the extra 0.01 keeps rounding from deciding whether the
    // third one counts.
    d.runFor(0.46);
    EXPECT_EQ(ticks, 3);
    h->cancel();
    d.runFor(1);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(d.activeTimers().empty());
    // Only timers left counts as idle.
    auto h2 = d.repeating(1, 0, [] {});
    // A repeating timer never runs out, so waiting for it would never return.
    EXPECT_TRUE(d.runUntilIdle());
}

TEST(SimDispatch, BackgroundSleepsOnTheVirtualClockWhileMainRuns) {
    SimDispatch d;
    std::vector<std::string> order;
    double t0 = d.now();
    double resultAt = 0;
    d.background(QoS::userInteractive, [&] {
        EXPECT_FALSE(d.isMainThread());
        EXPECT_TRUE(d.onBackgroundJob());
        order.push_back("job start");
        // Sleeping gives way to the main thread: its task at 0.1 runs before the job wakes at
        // 0.25, and the result is posted to main at that same virtual time.
        d.sleep(0.25);
        order.push_back("job woke");
        d.async([&] {
            resultAt = d.now();
            order.push_back("result on main");
        });
    });
    d.after(0.1, [&] { order.push_back("main at 0.1"); });
    EXPECT_TRUE(d.runUntilIdle());
    EXPECT_EQ(order,
              (std::vector<std::string>{"job start", "main at 0.1", "job woke", "result on main"}));
    EXPECT_DOUBLE_EQ(resultAt, t0 + 0.25);
    EXPECT_EQ(d.startedJobs(), std::vector<QoS>{QoS::userInteractive});
}

TEST(SimDispatch, JobsInterleaveDeterministically) {
    // Two polling jobs and the main thread: the same trace every time.
    auto run = [] {
        SimDispatch d;
        // Both jobs append without a lock, which relies on the dispatcher running one job at a
        // time.
        std::vector<int> trace;
        for (int j = 0; j < 2; ++j)
            d.background(QoS::utility, [&, j] {
                for (int i = 0; i < 5; ++i) {
                    trace.push_back(j * 10 + i);
                    // The jobs sleep 0.01 and 0.02 seconds, so their wake-ups coincide at 0.02 and
                    // 0.04; those ties must be settled the same way in each run.
                    d.sleep(0.01 * (j + 1));
                }
            });
        d.runUntilIdle();
        return trace;
    };
    auto first = run();
    EXPECT_EQ(first.size(), 10u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run(), first);
}

TEST(SimDispatch, OutsideThreadsEnqueueAtTheCurrentTime) {
    SimDispatch d;
    d.runFor(1);
    std::vector<int> got;
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) d.async([&, i] { got.push_back(i); });
    });
    // Joined before the queue runs, so all 100 tasks are waiting and must come out in the order
    // they were queued.
    t.join();
    d.runUntilIdle();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
}

TEST(SimDispatch, SleepOnMainIsAViolation) {
    SimDispatch d;
    std::string what;
    d.onViolation = [&](const std::string& w) { what = w; };
    d.sleep(1);
    EXPECT_NE(what.find("sleep"), std::string::npos);
}

// Drain lets the sleeping job complete its three steps, but the task it then posts to main is
// dropped. The flag is read after the scope ends, so destroying the dispatcher must not run that
// task either.
TEST(SimDispatch, DrainFinishesJobsAndDropsMainWork) {
    bool mainRan = false;
    int steps = 0;
    {
        SimDispatch d;
        d.background(QoS::userInitiated, [&] {
            for (int i = 0; i < 3; ++i) {
                d.sleep(0.5);
                ++steps;
            }
            d.async([&] { mainRan = true; });
        });
        d.drain();
        EXPECT_EQ(steps, 3);
    }
    EXPECT_FALSE(mainRan);
}

TEST(SimDispatch, ShutdownFinishesStartedJobsAndDropsEverythingElse) {
    SimDispatch d;
    int steps = 0;
    bool dropped = false;
    d.background(QoS::utility, [&] {
        for (int i = 0; i < 3; ++i) {
            d.sleep(0.5);
            ++steps;
        }
        // Posted while shutdown is waiting for this job, so even work from a job that is allowed
        // to finish is dropped.
        d.async([&] { dropped = true; });
        d.background(QoS::userInteractive, [&] { dropped = true; });
    });
    // Long enough to start the first job, which sleeps until 0.5. The queue does not run again
    // before shutdown, so the job added next never starts.
    d.runFor(0.1);                                                // started, asleep
    d.background(QoS::userInteractive, [&] { dropped = true; });  // not started
    d.async([&] { dropped = true; });
    d.after(0.2, [&] { dropped = true; });
    d.repeating(0.3, 0, [&] { dropped = true; });

    d.shutdown();
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(d.activeTimers().empty());
    EXPECT_EQ(d.pendingCount(), 0u);
    // Work handed over after shutdown is ignored without an error.
    d.background(QoS::utility, [&] { dropped = true; });
    d.async([&] { dropped = true; });
    d.shutdown();  // again: nothing
    d.runUntilIdle();
    EXPECT_FALSE(dropped);
}

TEST(SimDispatch, TimersAndShutdownOffTheMainThreadAreViolations) {
    SimDispatch d;
    std::vector<std::string> what;
    d.onViolation = [&](const std::string& w) { what.push_back(w); };
    // Made on the main thread, so that only its cancelling inside the job is a violation.
    auto handle = d.after(1, [] {});
    d.background(QoS::utility, [&] {
        d.after(1, [] {});
        d.repeating(1, 0, [] {});
        handle->cancel();
        d.shutdown();
        d.later(1, [] {});  // the desktop's own effects may come from anywhere
    });
    // None of the one-second delays is reached; the reports come from the calls themselves, in
    // call order.
    d.runFor(0.1);
    EXPECT_EQ(what, (std::vector<std::string>{
                        "a delayed task off the main thread",
                        "a repeating timer off the main thread",
                        "cancelling a task or timer off the main thread",
                        "shutting down off the main thread",
                    }));
}

}  // namespace
}  // namespace pennik
