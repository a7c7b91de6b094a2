// The Wayland desktop on a real sway holding 5000 toplevels (one client's, floating, so that
// sway does not re-tile them all at each new one), through the real protocol: the first
// announcement of all of them to a fresh connection, a list opening (its round trip
// included), a list again, and a focus until the compositor's activated state comes back.
// Skipped where sway cannot start.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "platform/Workspace.h"
#include "platform/wayland/WaylandDesktop.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace {

using namespace pennik;
namespace fs = std::filesystem;

constexpr int kToplevels = 5000;

class Quiet : public Log, public Sound {
  public:
    void write(const std::string&, const std::string&, LogLevel, std::string_view,
               std::span<const LogArg>) override {}
    void beep() override {}
};

// One sway with the toplevels on it, for every benchmark of the run.
struct Crowd {
    std::unique_ptr<wltest::SwayHeadless> sway;
    std::unique_ptr<ChildProcess> client;
    std::string error;

    static Crowd& shared() {
        static Crowd crowd;
        return crowd;
    }
    Crowd() {
        sway = wltest::SwayHeadless::start(
            {.config = {"for_window [app_id=\"^app\"] floating enable"}}, &error);
        if (!sway) return;
        const std::string copy = sway->folder() + "/bin/many_toplevels";
        std::error_code e;
        fs::copy_file(PENNIK_MANY_TOPLEVELS_PATH, copy, e);
        chmod(copy.c_str(), 0755);
        client = std::make_unique<ChildProcess>(
            std::vector<std::string>{copy, std::to_string(kToplevels)}, sway->clientOptions(true));
        auto line = client->readLine(600);
        if (!line || *line != "mapped " + std::to_string(kToplevels)) {
            error = "the toplevels were not mapped: " + line.value_or("no answer");
            sway.reset();
        }
    }
};

// The program's side on a fresh connection: the model and the desktop over it.
struct Side {
    x11test::TestDispatch dispatch;
    Quiet quiet;
    DesktopEntries entries;
    ImageCache images;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandToplevels> toplevels = std::make_unique<WaylandToplevels>();
    std::unique_ptr<WaylandDesktop> desktop;

    bool open(const std::string& socket) {
        std::string why;
        connection = WaylandConnection::open(dispatch, socket, &why);
        if (!connection || !toplevels->connect(*connection)) return false;
        return dispatch.pumpUntil(
            [&] { return toplevels->size() >= static_cast<std::size_t>(kToplevels); }, 60);
    }
    void makeDesktop() {
        desktop = std::make_unique<WaylandDesktop>(WaylandDesktop::Parts{
            .connection = *connection,
            .toplevels = *toplevels,
            .sound = quiet,
            .entries = entries,
            .images = images,
            .log = quiet,
            .logSubsystem = "bench",
            .selfAppIds = {},
        });
        desktop->start();
    }
};

bool ready(benchmark::State& st) {
    Crowd& crowd = Crowd::shared();
    if (crowd.sway) return true;
    st.SkipWithError(("sway: " + crowd.error).c_str());
    return false;
}

void BM_SwayAnnounces5000(benchmark::State& st) {
    if (!ready(st)) return;
    for (auto _ : st) {
        Side side;
        if (!side.open(Crowd::shared().sway->socketPath())) {
            st.SkipWithError("not every toplevel came");
            return;
        }
    }
    st.SetItemsProcessed(st.iterations() * kToplevels);
}
BENCHMARK(BM_SwayAnnounces5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SwayListOpens(benchmark::State& st) {
    if (!ready(st)) return;
    Side side;
    if (!side.open(Crowd::shared().sway->socketPath())) return st.SkipWithError("no toplevels");
    side.makeDesktop();
    std::size_t listed = 0;
    for (auto _ : st) listed = side.desktop->open({}).listing.windows.size();
    st.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_SwayListOpens)->Unit(benchmark::kMicrosecond);

void BM_SwayListAgain(benchmark::State& st) {
    if (!ready(st)) return;
    Side side;
    if (!side.open(Crowd::shared().sway->socketPath())) return st.SkipWithError("no toplevels");
    side.makeDesktop();
    for (auto _ : st) benchmark::DoNotOptimize(side.desktop->list({}).windows.size());
}
BENCHMARK(BM_SwayListAgain)->Unit(benchmark::kMicrosecond);

// focus() to the compositor's word that the window is activated.
void BM_SwayFocusToActivated(benchmark::State& st) {
    if (!ready(st)) return;
    Side side;
    if (!side.open(Crowd::shared().sway->socketPath())) return st.SkipWithError("no toplevels");
    side.makeDesktop();
    const auto windows = side.desktop->list({}).windows;
    std::size_t i = 0;
    for (auto _ : st) {
        const DesktopWindow& w = windows[(i += 7919) % windows.size()];
        side.desktop->focus(w);
        if (!side.dispatch.pumpUntil([&] { return side.toplevels->activated() == w.id; }, 5)) {
            st.SkipWithError("the focus did not come back");
            return;
        }
    }
}
BENCHMARK(BM_SwayFocusToActivated)->Unit(benchmark::kMicrosecond);

}  // namespace
