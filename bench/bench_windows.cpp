// Figures for the window store on a desktop of 500 windows: one snapshot with
// the desktop filter on, and one merge that adds 100 new windows. The
// simulated desktop's own work (building the window list, answering the space
// queries) is timed apart and reported as sim_us; program_us is the rest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "tests/windows/WindowStoreSeed.h"
#include "windows/ImageCache.h"
#include "windows/SystemCalls.h"
#include "windows/WindowStore.h"

namespace pennik {
namespace {

using Clock = std::chrono::steady_clock;

// Time spent inside the simulated desktop's answers.
struct SimClock {
    // Adds up over calls until a benchmark sets it back to zero, so whoever reads it must know
    // when it was last reset.
    Clock::duration spent{};
    template <class F>
    auto time(F&& f) {
        // The answer is kept in a local so that the elapsed time can be added before returning; f
        // must therefore return a value.
        const auto start = Clock::now();
        auto result = f();
        spent += Clock::now() - start;
        return result;
    }
};

// Passes each call on to the inner server but times only copyWindowInfo. Time in the two display
// queries stays in program_us.
class TimedWindowServer : public WindowServer {
  public:
    TimedWindowServer(WindowServer& inner, SimClock& clock) : inner_(inner), clock_(clock) {}
    std::optional<Value::Array> copyWindowInfo(std::uint32_t options,
                                               std::uint32_t relative) override {
        return clock_.time([&] { return inner_.copyWindowInfo(options, relative); });
    }
    std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) override {
        return inner_.activeDisplayList(max);
    }
    Rect displayBounds(CGDirectDisplayID display) override { return inner_.displayBounds(display); }

  private:
    WindowServer& inner_;
    SimClock& clock_;
};

// Finding a function costs little beside calling it, so the two space queries are handed out
// wrapped, and the clock runs at each later call. Opening a library and the lookup itself are not
// timed.
class TimedSymbols : public SymbolSource {
  public:
    TimedSymbols(SymbolSource& inner, SimClock& clock) : inner_(inner), clock_(clock) {}
    LibraryHandle open(const std::string& path, int mode) override {
        return inner_.open(path, mode);
    }
    std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) override {
        auto found = inner_.find(library, name);
        if (!found) return found;
        // The wrappers hold this pointer and a copy of the function, not this object, so the
        // SimClock has to outlive them.
        SimClock* clock = &clock_;
        if (auto* f = std::get_if<CGSCopySpacesForWindowsFn>(&*found))
            return CGSCopySpacesForWindowsFn(
                [fn = *f, clock](std::int32_t cid, std::uint32_t mask, const Value& windows) {
                    return clock->time([&] { return fn(cid, mask, windows); });
                });
        if (auto* f = std::get_if<CGSCopyManagedDisplaySpacesFn>(&*found))
            return CGSCopyManagedDisplaySpacesFn([fn = *f, clock](std::int32_t cid) {
                return clock->time([&] { return fn(cid); });
            });
        // A function of another type goes out unwrapped, and its time counts as the program's.
        return found;
    }

  private:
    SymbolSource& inner_;
    SimClock& clock_;
};

// A started store over `apps` × `perApp` windows, every one on the current desktop.
struct Bench {
    // Members are built in the order declared, and later ones take references to earlier ones:
    // base needs desk, the timed wrappers need base and clock, platform needs the wrappers. Keep
    // this order.
    SimDesktop desk;
    SimClock clock;
    Platform base{desk.platform()};
    TimedWindowServer server{base.windowServer, clock};
    TimedSymbols symbols{base.symbols, clock};
    // The same parts as base, except that the window server and the symbols are the timed
    // wrappers.
    Platform platform{base.dispatch, base.defaults,  base.bundle,  base.log,   base.accessibility,
                      server,        base.workspace, base.process, base.sound, symbols,
                      base.keys,     base.capture,   base.screens, base.mouse};
    Prefs prefs{desk.defaults()};
    AppLog log{desk.log()};
    SystemCalls calls{platform.symbols, log};
    ImageCache images;
    std::unique_ptr<WindowStore> store;
    std::vector<SimApp*> apps;

    Bench(int appCount, int perApp) {
        prefs.set(Prefs::Switch::allDesktops, false);
        for (int a = 0; a < appCount; ++a) {
            SimAppSpec what;
            what.name = "App " + std::to_string(a);
            apps.push_back(&desk.launch(what));
            // These windows are open before the store exists, so it learns of them through start()
            // and the queued work run after it.
            for (int w = 0; w < perApp; ++w) open(*apps.back(), w);
        }
        store = std::make_unique<WindowStore>(platform, prefs, log, calls, images);
        store->start();
        desk.dispatch().runUntilIdle(600);
        desk.activate(*apps.front());
        desk.dispatch().runUntilIdle(600);
    }
    ~Bench() {
        // Queued work runs out while the store still exists, so none of it can meet a destroyed
        // store.
        desk.dispatch().drain();
        store.reset();
    }
    WindowId open(SimApp& app, int n) {
        SimWindowSpec shape;
        shape.title = "Window " + std::to_string(n);
        // For n = 1005 the first two values are 20 + 5 * 10 = 70 and 30 + 15 * 10 = 180. The pair
        // repeats every 120 windows.
        shape.bounds = Rect(20 + n % 40 * 10, 30 + n % 30 * 10, 800, 600);
        return desk.open(app, shape);
    }
    std::vector<WindowItem> readOnBackground(std::int32_t pid) {
        std::optional<std::vector<WindowItem>> result;
        Accessibility& ax = platform.accessibility;
        // The task writes to a local through a reference, so it has to run before this method
        // returns. If it has not set a result, the caller gets an empty list, which its size check
        // rejects.
        desk.dispatch().background(QoS::userInitiated,
                                   [&] { result = WindowStore::read(ax, calls, pid); });
        desk.dispatch().runUntilIdle(600);
        return result.value_or(std::vector<WindowItem>{});
    }
};

// Turns sums over the whole run into means per iteration: 50 ms in total with 20 ms simulated over
// 100 iterations gives 500, 200 and 300 us.
void report(benchmark::State& state, Clock::duration total, Clock::duration sim) {
    const double n = static_cast<double>(state.iterations());
    const double totalUs = std::chrono::duration<double, std::micro>(total).count() / n;
    const double simUs = std::chrono::duration<double, std::micro>(sim).count() / n;
    state.counters["total_us"] = totalUs;
    state.counters["sim_us"] = simUs;
    state.counters["program_us"] = totalUs - simUs;
}

void BM_SnapshotFiltered500(benchmark::State& state) {
    Bench bench(10, 50);
    if (bench.store->items().size() != 500) state.SkipWithError("expected 500 windows");
    Clock::duration total{};
    // Drops what the setup spent; from here the clock sums over all iterations, as total does.
    bench.clock.spent = {};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto snap = bench.store->snapshot(std::nullopt, false);
        // The sum is taken before snap is destroyed, so freeing the snapshot is not in total_us.
        total += Clock::now() - start;
        benchmark::DoNotOptimize(snap);
    }
    report(state, total, bench.clock.spent);
}
BENCHMARK(BM_SnapshotFiltered500)->Unit(benchmark::kMicrosecond);

void BM_MergeAdds100To500(benchmark::State& state) {
    Bench bench(5, 100);
    SimApp& target = *bench.apps.back();
    if (bench.store->items().size() != 500) state.SkipWithError("expected 500 known windows");
    std::vector<WindowId> added;
    for (int n = 0; n < 100; ++n) added.push_back(bench.open(target, 1000 + n));
    const auto windows = bench.readOnBackground(target.pid());
    // The target's 100 known windows and the 100 just opened. The list is read once and merged
    // again in every pass.
    if (windows.size() != 200) state.SkipWithError("expected 200 windows in the read");

    Clock::duration total{};
    Clock::duration sim{};
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the 500 known windows, so that every pass adds the 100.
        for (WindowId id : added) WindowStoreSeed::erase(*bench.store, id);
        // Reset after the erasing, so that sim gains only what the merge itself spends in the
        // simulated desktop.
        bench.clock.spent = {};
        state.ResumeTiming();
        const auto start = Clock::now();
        WindowStoreSeed::merge(*bench.store, target.pid(), windows);
        total += Clock::now() - start;
        sim += bench.clock.spent;
    }
    // The last pass ends with a merge and no erasing after it, so 500 + 100 windows must remain.
    if (bench.store->items().size() != 600) state.SkipWithError("merge did not add 100 windows");
    report(state, total, sim);
}
BENCHMARK(BM_MergeAdds100To500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pennik
