// Cost of the tap callback's body per event: the decision under the lock, and
// for events that yield a command, the enqueue to the main queue as well.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "input/KeyTap.h"
#include "platform/sim/SimDesktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"

namespace {

using namespace pennik;

constexpr std::uint64_t kCmd = 0x100108;  // Command as the system reports the left key
constexpr int kDrainEvery = 1024;         // queued commands between drains

struct Rig {
    SimDesktop sim;
    Platform platform{sim.platform()};
    Prefs prefs{sim.defaults()};
    AppLog log{sim.log()};
    KeyTap tap{platform.keys, platform.dispatch, platform.trust, prefs, log};
    int delivered = 0;
    Rig() {
        tap.onCommand = [this](const Command&) { ++delivered; };
    }
};

// A key-down while closed and without the hold key: the decision only.
void BM_HandlePass(benchmark::State& bm) {
    Rig rig;
    const KeyEvent letter{12, 0x100, false};
    for (auto _ : bm) {
        bool pass = rig.tap.handle(kKeyDown, letter);
        benchmark::DoNotOptimize(pass);
    }
    if (rig.tap.state().open) bm.SkipWithError("the list opened");
}
BENCHMARK(BM_HandlePass);

// Tab while the list is open: swallowed, `next` enqueued to the main queue.
void BM_HandleCommand(benchmark::State& bm) {
    Rig rig;
    const KeyEvent tab{KeyTap::kTab, kCmd, false};
    rig.tap.handle(kKeyDown, tab);  // opens
    int queued = 0;
    for (auto _ : bm) {
        bool pass = rig.tap.handle(kKeyDown, tab);
        benchmark::DoNotOptimize(pass);
        if (++queued == kDrainEvery) {
            bm.PauseTiming();
            rig.sim.dispatch().runUntilIdle();
            queued = 0;
            bm.ResumeTiming();
        }
    }
    rig.sim.dispatch().runUntilIdle();
    if (rig.delivered != static_cast<long long>(bm.iterations()) + 1)
        bm.SkipWithError("commands were lost");
}
BENCHMARK(BM_HandleCommand);

}  // namespace
