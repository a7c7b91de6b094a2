// The Wayland desktop's model of the compositor's toplevels, fed the way the foreign-toplevel
// listeners feed it, at 5000 toplevels: the first announcement of all of them, one focus
// change (the old window's state, the new one's), a retitle, a window that closes and one
// that appears, and a walk of the whole recency as a list makes it. Each is at most a
// logarithm of the count per event, so the figures per event stay flat as the count grows.
#include <benchmark/benchmark.h>
#include <wayland/wlr-foreign-toplevel-client.h>

#include <string>
#include <vector>

#include "platform/wayland/WaylandToplevels.h"

namespace {

using namespace pennik;

constexpr std::uint32_t kActivated = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;

// One toplevel's announcement: its handle, app id, title, state, output and done.
std::uint32_t announce(WaylandToplevels& m, int i, bool active) {
    const std::uint32_t id = m.toplevel(nullptr);
    const std::string app = "app" + std::to_string(i % 300);
    const std::string title = "window " + std::to_string(i) + " — 문서";
    m.appId(id, app.c_str());
    m.title(id, title.c_str());
    const std::uint32_t s[] = {kActivated};
    m.state(id, active ? std::span<const std::uint32_t>(s) : std::span<const std::uint32_t>());
    m.outputEnter(id, reinterpret_cast<wl_output*>(0x1000));
    m.done(id);
    return id;
}

struct Filled {
    WaylandToplevels model;
    std::vector<std::uint32_t> ids;
    std::uint64_t reports = 0;
    explicit Filled(int n) {
        model.onChanged = [this](const WaylandToplevels::Changes&) { ++reports; };
        ids.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) ids.push_back(announce(model, i, i == n - 1));
    }
};

void BM_WaylandToplevelsAnnounced(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    for (auto _ : st) {
        Filled f(n);
        benchmark::DoNotOptimize(f.model.size());
    }
    st.SetItemsProcessed(st.iterations() * n);  // toplevels per second
}
BENCHMARK(BM_WaylandToplevelsAnnounced)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_WaylandFocusChange(benchmark::State& st) {
    Filled f(static_cast<int>(st.range(0)));
    const std::uint32_t s[] = {kActivated};
    std::size_t i = 0;
    std::uint32_t active = f.ids.back();
    for (auto _ : st) {
        // The compositor tells the old window it lost the focus, the new one it has it.
        const std::uint32_t next = f.ids[(i += 7919) % f.ids.size()];
        f.model.state(active, {});
        f.model.done(active);
        f.model.state(next, s);
        f.model.done(next);
        active = next;
    }
    st.counters["reports"] = static_cast<double>(f.reports);
}
BENCHMARK(BM_WaylandFocusChange)->Arg(500)->Arg(5000);

void BM_WaylandRetitle(benchmark::State& st) {
    Filled f(static_cast<int>(st.range(0)));
    std::size_t i = 0;
    for (auto _ : st) {
        const std::uint32_t id = f.ids[(i += 7919) % f.ids.size()];
        f.model.title(id, (i & 1) ? "편집 중" : "저장됨");
        f.model.done(id);
    }
}
BENCHMARK(BM_WaylandRetitle)->Arg(500)->Arg(5000);

void BM_WaylandCloseAndOpen(benchmark::State& st) {
    Filled f(static_cast<int>(st.range(0)));
    std::size_t i = 0;
    int next = static_cast<int>(f.ids.size());
    for (auto _ : st) {
        const std::size_t at = (i += 7919) % f.ids.size();
        f.model.closed(f.ids[at]);
        f.ids[at] = announce(f.model, next++, false);
    }
}
BENCHMARK(BM_WaylandCloseAndOpen)->Arg(500)->Arg(5000);

// What a list costs beyond its filter: every toplevel by recency.
void BM_WaylandRecencyWalk(benchmark::State& st) {
    Filled f(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        std::size_t count = 0;
        f.model.eachByRecency([&](const WaylandToplevels::Toplevel& t) {
            count += t.now.minimized ? 0 : 1;
            return true;
        });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_WaylandRecencyWalk)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
