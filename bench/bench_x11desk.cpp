// The X11 desktop seam on a real server (its own Xvfb and openbox): the X
// requests and the time of one switch (open, list, focus) and of a quick tap
// (open and focus), with 20 and with 200 windows that do not change between
// switches (and one switch among 2,000). The requests are counted on both connections, the reads'
// and the actions', up to the model having taken in what the focus changed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include "platform/sim/SimLog.h"
#include "platform/x11/X11Sound.h"
#include "platform/x11/X11Windows.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDesktop.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace {

using namespace pennik;
using namespace pennik::x11test;

struct Desk {
    std::unique_ptr<TestDesktop> desktop;
    TestDispatch dispatch;
    std::unique_ptr<X11Connection> conn, actionConn;
    std::unique_ptr<X11Clients> clients;
    std::unique_ptr<X11Actions> actions;
    std::unique_ptr<X11Sound> sound;
    DesktopEntries entries{{"/nonexistent"}};
    ImageCache images;
    SimLog log;
    std::unique_ptr<X11ClientModel> model;  // before the desktop: it goes after
    std::unique_ptr<X11Windows> windows;
    std::vector<std::unique_ptr<TestClient>> programs;
    std::size_t opened = 0;

    static Desk& get() {
        static Desk d;
        return d;
    }
    Desk() {
        std::string why;
        desktop = TestDesktop::start(&why);
        if (!desktop) {
            std::fprintf(stderr, "no test desktop: %s\n", why.c_str());
            return;
        }
        conn = X11Connection::open(dispatch, desktop->display().c_str());
        actionConn = X11Connection::open(dispatch, desktop->display().c_str());
        if (!conn || !actionConn) return;
        clients = std::make_unique<X11Clients>(*conn);
        model = std::make_unique<X11ClientModel>(*conn, *clients);
        actions = std::make_unique<X11Actions>(*clients, actionConn.get());
        sound = std::make_unique<X11Sound>(*conn);
        windows = std::make_unique<X11Windows>(X11Windows::Parts{
            .connection = *conn,
            .clients = *clients,
            .model = *model,
            .actions = *actions,
            .sound = *sound,
            .entries = entries,
            .images = images,
            .log = log,
            .logSubsystem = "bench",
            .selfPid = getpid(),
            .selfName = "bench",
            .keyTime = {},
        });
        windows->start();
    }
    // At least `count` client windows, in programs of fifty.
    bool grow(std::size_t count) {
        while (opened < count) {
            if (programs.empty() || opened % 50 == 0) {
                auto p = std::make_unique<TestClient>(
                    *desktop, std::vector<std::string>{"--title", "창 0", "--size", "400x300"});
                if (!p->ready()) return false;
                programs.push_back(std::move(p));
            } else {
                programs.back()->command("open 창 " + std::to_string(opened));
            }
            ++opened;
        }
        if (!desktop->waitFor([&] { return desktop->clientList().size() >= count; }, 60))
            return false;
        // Everything taken in before the counting starts.
        return dispatch.pumpUntil(
            [&] {
                windows->open({});
                return windows->list({}).windows.size() >= count;
            },
            30);
    }
    std::uint64_t requests() { return conn->requestCount() + actionConn->requestCount(); }
};

void switchOnce(benchmark::State& state, bool withList) {
    Desk& d = Desk::get();
    if (!d.windows) return state.SkipWithError("no test desktop");
    if (!d.grow(static_cast<std::size_t>(state.range(0))))
        return state.SkipWithError("the windows did not all appear");
    std::uint64_t requests = 0, switches = 0;
    for (auto _ : state) {
        const std::uint64_t before = d.requests();
        auto opened = d.windows->open({});
        if (opened.listing.windows.size() < 2) return state.SkipWithError("too few windows");
        if (withList) benchmark::DoNotOptimize(d.windows->list(opened.filter));
        const DesktopWindow next = opened.listing.windows[1];
        d.windows->focus(next);
        // Until the window manager's answer is taken in: its reads count too.
        if (!d.dispatch.pumpUntil([&] { return d.windows->model().root().active == next.id; }, 5))
            return state.SkipWithError("the focus did not arrive");
        requests += d.requests() - before;
        ++switches;
    }
    state.counters["windows"] = static_cast<double>(d.windows->model().clients().size());
    state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(switches);
}

void BM_OpenListFocus(benchmark::State& state) {
    switchOnce(state, true);
}
void BM_QuickTap(benchmark::State& state) {
    switchOnce(state, false);
}
// The desktop only grows: both with 20 windows first.
BENCHMARK(BM_OpenListFocus)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuickTap)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenListFocus)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuickTap)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenListFocus)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
