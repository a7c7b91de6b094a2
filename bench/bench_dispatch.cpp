// The real dispatch: how long a task takes to reach the main thread, and how
// punctual its timers are.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/qt/QtDispatch.h"

namespace pennik {
namespace {

// Benchmarks run on the main thread: the application object lives there.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_dispatch";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Turns the event loop until `done` holds.
template <class F>
void runUntil(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A task queued on the main thread by the main thread, until it has run.
void BM_AsyncMainToMain(benchmark::State& state) {
    application();
    QtDispatch dispatch;
    for (auto _ : state) {
        bool ran = false;
        dispatch.async([&] { ran = true; });
        runUntil([&] { return ran; });
    }
}
BENCHMARK(BM_AsyncMainToMain)->Unit(benchmark::kMicrosecond);

// From the moment a background job queues a task to the moment it runs on
// the main thread, which waits in its event loop meanwhile.
void BM_AsyncBackgroundToMain(benchmark::State& state) {
    application();
    QtDispatch dispatch;
    for (auto _ : state) {
        std::atomic<double> sent{0};
        double received = 0;
        dispatch.background(QoS::userInteractive, [&] {
            sent = dispatch.now();
            dispatch.async([&] { received = dispatch.now(); });
        });
        runUntil([&] { return received > 0; });
        state.SetIterationTime(received - sent);
    }
}
BENCHMARK(BM_AsyncBackgroundToMain)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A job's way there and back: main to a background worker to main.
void BM_BackgroundRoundTrip(benchmark::State& state) {
    application();
    QtDispatch dispatch;
    for (auto _ : state) {
        bool back = false;
        dispatch.background(QoS::userInteractive, [&] { dispatch.async([&] { back = true; }); });
        runUntil([&] { return back; });
    }
}
BENCHMARK(BM_BackgroundRoundTrip)->Unit(benchmark::kMicrosecond);

// How late a delayed task runs; the argument is the delay in milliseconds.
void BM_AfterLateness(benchmark::State& state) {
    application();
    QtDispatch dispatch;
    const double delay = static_cast<double>(state.range(0)) / 1000;
    double total = 0, worst = 0;
    for (auto _ : state) {
        const double start = dispatch.now();
        double ran = 0;
        dispatch.after(delay, [&] { ran = dispatch.now(); });
        runUntil([&] { return ran > 0; });
        const double late = ran - start - delay;
        total += late;
        worst = std::max(worst, late);
        state.SetIterationTime(ran - start);
    }
    state.counters["late_mean_us"] = total / static_cast<double>(state.iterations()) * 1e6;
    state.counters["late_max_us"] = worst * 1e6;
}
BENCHMARK(BM_AfterLateness)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How far apart the ticks of a repeating timer fall from its interval (10 ms),
// precise (tolerance 0) and coarse (tolerance 2 ms).
void BM_RepeatingJitter(benchmark::State& state) {
    application();
    QtDispatch dispatch;
    const double interval = 0.01;
    const double tolerance = static_cast<double>(state.range(0)) / 1000;
    double total = 0, worst = 0;
    int gaps = 0;
    for (auto _ : state) {
        double last = 0;
        int ticks = 0;
        TaskHandle timer = dispatch.repeating(interval, tolerance, [&] {
            const double now = dispatch.now();
            if (last > 0) {
                const double off = std::abs(now - last - interval);
                total += off;
                worst = std::max(worst, off);
                ++gaps;
            }
            last = now;
            ++ticks;
        });
        runUntil([&] { return ticks >= 21; });
        timer->cancel();
    }
    state.counters["off_mean_us"] = gaps ? total / gaps * 1e6 : 0;
    state.counters["off_max_us"] = worst * 1e6;
}
BENCHMARK(BM_RepeatingJitter)->Arg(0)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pennik
