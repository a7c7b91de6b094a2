// How the main-thread operations grow with the number of windows: 200, 1000 and 5000
// windows (10 per application). Each reports the program's own time apart from the
// simulation's, and the program's time per window: a flat per-window figure from one size to
// the next is linear growth.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "bench/BenchDesk.h"
#include "windows/MacDesktop.h"

namespace pennik::bench {
namespace {

// The rescan every opening starts, with the list shown: one read per application, merged
// on the main thread, and the list brought up to date.
void BM_Rescan(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)));
    Switcher& switcher = desk.program->switcher;
    switcher.handle(Command::open(false, false, true));
    desk.settle();
    if (!desk.panel.visible) state.SkipWithError("not shown");
    desk.clocks.reset();
    const int before = desk.server.readings;
    for (auto _ : state) {
        desk.clocks.onMain([&] { macStore(desk.program->desktop()).scanAll(); });
        desk.settle();
    }
    report(state, desk.clocks, desk.windows(), "rescan");
    state.counters["list_readings"] = static_cast<double>(desk.server.readings - before) /
                                      static_cast<double>(state.iterations());
    switcher.dismiss();
}
BENCHMARK(BM_Rescan)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// ⌘Tab: the show-desktop check, the snapshot, the first pick, the layout and the start of
// the rescan. The rescan's own merges are not part of it.
void BM_Open(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)));
    Switcher& switcher = desk.program->switcher;
    Clocks total;
    int readings = 0;
    for (auto _ : state) {
        desk.clocks.reset();
        const int before = desk.server.readings;
        desk.clocks.onMain([&] { switcher.handle(Command::open(false, false, false)); });
        readings += desk.server.readings - before;
        total.main += desk.clocks.main;
        total.sim += desk.clocks.sim;
        state.PauseTiming();
        if (static_cast<int>(switcher.all().size()) != desk.windows())
            state.SkipWithError("not every window listed");
        switcher.dismiss();
        desk.settle();
        desk.sim.log().clear();
        state.ResumeTiming();
    }
    report(state, total, desk.windows(), "open");
    state.counters["list_readings"] =
        static_cast<double>(readings) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Open)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// One letter typed into the shown list, after the first: the filter, the layout and the
// panel model. The first letter of an opening also converts every name and title once.
// `allNames`: every application is searched by seven names, not one. `letter`: 0 types d
// (ㅇ: many match), 1 types q (matches nothing: every name and title is looked through), 2
// types a German board's z (the key at y's place: both readings are looked through).
void typeLetter(benchmark::State& state, bool allNames, std::int64_t letter) {
    Desk desk(static_cast<int>(state.range(0)), false, {}, allNames);
    Switcher& switcher = desk.program->switcher;
    const Command key = letter == 0   ? Command::type('d')
                        : letter == 1 ? Command::type('q')
                                      : Command::type('y', U'z');
    switcher.handle(Command::open(false, false, true));
    desk.settle();
    if (!desk.panel.visible) state.SkipWithError("not shown");
    desk.clocks.reset();
    desk.clocks.onMain([&] { switcher.handle(key); });
    state.counters["first_letter_us"] = desk.clocks.programUs();
    switcher.handle(Command::backspace(false));
    Clocks total;
    std::size_t shown = 0;
    for (auto _ : state) {
        desk.clocks.reset();
        desk.clocks.onMain([&] { switcher.handle(key); });
        total.main += desk.clocks.main;
        total.sim += desk.clocks.sim;
        state.PauseTiming();
        shown = switcher.shown().size();
        switcher.handle(Command::backspace(false));
        state.ResumeTiming();
    }
    report(state, total, desk.windows(),
           (allNames ? "letter-all-names-" : "letter-") + std::to_string(letter));
    state.counters["shown"] = static_cast<double>(shown);
    switcher.dismiss();
}
void BM_TypeLetter(benchmark::State& state) {
    typeLetter(state, false, 0);
}
BENCHMARK(BM_TypeLetter)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
// The goal: at most 1 ms with 5000 windows (500 applications), whichever letter.
void BM_TypeLetterAllNames(benchmark::State& state) {
    typeLetter(state, true, state.range(1));
}
BENCHMARK(BM_TypeLetterAllNames)
    ->ArgsProduct({{20, 100, 500}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// 100 windows appear in one application and its scan merges them into the known ones.
void BM_Merge100(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)), true);
    SimApp& target = *desk.apps.back();
    const std::int32_t pid = target.pid();
    WindowStore& store = macStore(desk.program->desktop());
    Clocks total;
    const int known = desk.windows();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<WindowId> fresh;
        for (int n = 0; n < 100; ++n) fresh.push_back(desk.open(target, 1000 + n));
        desk.settle();
        desk.clocks.reset();
        state.ResumeTiming();
        desk.clocks.onMain([&] { store.scan(pid); });
        desk.settle();
        total.main += desk.clocks.main;
        total.sim += desk.clocks.sim;
        state.PauseTiming();
        if (desk.windows() != known + 100) state.SkipWithError("the merge did not add 100 windows");
        for (WindowId id : fresh) desk.sim.close(id);
        store.scan(pid);
        desk.settle();
        state.ResumeTiming();
    }
    report(state, total, known, "merge");
}
BENCHMARK(BM_Merge100)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// One reading of the whole window list, in three parts: the simulation building it, the
// program taking out the usable entries, and the release of the answer, which the program
// pays wherever it lets a reading go.
void BM_ListReading(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)));
    Clock::duration build{}, parse{}, release{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto answer = std::make_unique<std::optional<WindowInfo>>(
            desk.base.windowServer.copyWindowInfo(kCGWindowListExcludeDesktopElements, 0));
        auto t1 = Clock::now();
        auto entries = WindowReadings::usable(*answer);
        benchmark::DoNotOptimize(entries.data());
        auto t2 = Clock::now();
        answer.reset();
        auto t3 = Clock::now();
        build += t1 - t0;
        parse += t2 - t1;
        release += t3 - t2;
    }
    const double n = static_cast<double>(state.iterations());
    auto us = [n](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / n;
    };
    state.counters["sim_build_us"] = us(build);
    state.counters["parse_us"] = us(parse);
    state.counters["release_us"] = us(release);
    state.counters["windows"] = desk.windows();
}
BENCHMARK(BM_ListReading)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// Heap bytes for 500 windows with thumbnails, by what holds them: the store with its recency
// list (the program started on a desktop already built, less what the simulation made for the
// program meanwhile, so an upper bound), the open list's copies before and after the first
// letter, what is left of them once the list closes, and the thumbnails.
// Run it alone (--benchmark_filter=Memory): one malloc arena then holds every thread's bytes.
void BM_Memory(benchmark::State& state) {
    mallopt(M_ARENA_MAX, 1);
    auto live = [] { return static_cast<double>(mallinfo2().uordblks); };
    for (auto _ : state) {
        state.PauseTiming();
        Desk desk(50, false, [&](Desk& d) {
            d.sim.settings.screenRecording = true;
            state.counters["before_store"] = live();
        });
        const double windows = desk.windows();
        const double started = live();
        Switcher& switcher = desk.program->switcher;
        switcher.handle(Command::open(false, false, true));
        const double listed = live();  // before the panel shows and the captures come in
        desk.settle();
        const double shown = live();
        switcher.handle(Command::type('d'));
        switcher.handle(Command::backspace(false));
        const double searched = live();
        const double images = static_cast<double>(desk.program->images.size());
        switcher.dismiss();
        desk.settle();
        const double closed = live();
        state.counters["store_bytes_per_window"] =
            (started - state.counters["before_store"]) / windows;
        state.counters["list_bytes_per_window"] = (listed - started) / windows;
        state.counters["keys_bytes_per_window"] = (searched - shown) / windows;
        state.counters["freed_at_close_bytes_per_window"] = (searched - closed) / windows;
        state.counters["thumbnails"] = images;
        state.counters["windows"] = windows;
        std::size_t pixels = 0;
        for (const auto& [id, item] : macStore(desk.program->desktop()).items())
            if (auto image = desk.program->images.get(id)) pixels += image->pixels->size() * 4;
        state.counters["bytes_per_thumbnail"] =
            images > 0 ? static_cast<double>(pixels) / images : 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pennik::bench
