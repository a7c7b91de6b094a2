// Cost of the key decision per event, over the events of one ordinary switch.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "input/KeyTap.h"
#include "platform/KeySource.h"

namespace {

using pennik::KeyTap;

struct Event {
    std::uint32_t type;
    std::int64_t code;
    std::uint64_t flags;
    bool repeat;
};

constexpr std::uint64_t kCmd = 0x100108;  // Command as the system reports the left key

// ⌘ down, Tab ×3, a typed letter, ⌘ up.
constexpr std::array<Event, 10> kSwitch{{
    {pennik::kFlagsChanged, 55, kCmd, false},
    {pennik::kKeyDown, 48, kCmd, false},
    {pennik::kKeyUp, 48, kCmd, false},
    {pennik::kKeyDown, 48, kCmd, false},
    {pennik::kKeyUp, 48, kCmd, false},
    {pennik::kKeyDown, 48, kCmd, false},
    {pennik::kKeyUp, 48, kCmd, false},
    {pennik::kKeyDown, 12, kCmd, false},
    {pennik::kKeyUp, 12, kCmd, false},
    {pennik::kFlagsChanged, 55, 0x100, false},
}};

void BM_DecideSwitch(benchmark::State& bm) {
    KeyTap::State state;
    for (auto _ : bm) {
        for (const Event& e : kSwitch) {
            KeyTap::Decision d = KeyTap::decide(e.type, e.code, e.flags, e.repeat, state);
            benchmark::DoNotOptimize(d);
        }
        benchmark::ClobberMemory();
    }
    if (state.open || !state.swallowed.empty()) bm.SkipWithError("the switch did not complete");
    const auto events = static_cast<double>(bm.iterations() * kSwitch.size());
    bm.SetItemsProcessed(static_cast<std::int64_t>(events));
    bm.counters["per_event"] =
        benchmark::Counter(events, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecideSwitch);

// Typing with the list closed: the common case, every key of the system.
void BM_DecideClosedTyping(benchmark::State& bm) {
    KeyTap::State state;
    for (auto _ : bm) {
        for (std::int64_t code : {0, 11, 8, 2, 14, 3, 5, 4}) {
            benchmark::DoNotOptimize(KeyTap::decide(pennik::kKeyDown, code, 0x100, false, state));
            benchmark::DoNotOptimize(KeyTap::decide(pennik::kKeyUp, code, 0x100, false, state));
        }
    }
    const auto events = static_cast<double>(bm.iterations() * 16);
    bm.counters["per_event"] =
        benchmark::Counter(events, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecideClosedTyping);

}  // namespace
