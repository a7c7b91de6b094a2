// The x11 backend on a real server (its own Xvfb and openbox): the first reading of 200
// client windows, as the client model makes it at start, and one 1280 × 800 window
// captured and scaled to 840 wide.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include "platform/x11/X11ScreenCapture.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDesktop.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace {

using namespace pennik;
using namespace pennik::x11test;

// One desktop, with its connection and client reader, serves the reading and capture benchmarks,
// which reach it through get() and skip themselves when clients is null. The reading benchmark
// leaves its windows open in programs, so a capture run after it works beside them. Members are
// destroyed in reverse order: the programs and the connection go before the dispatch and the
// desktop they were made with.
struct Desk {
    std::unique_ptr<TestDesktop> desktop;
    TestDispatch dispatch;
    std::unique_ptr<X11Connection> conn;
    std::unique_ptr<X11Clients> clients;
    std::vector<std::unique_ptr<TestClient>> programs;

    // Built on the first call, so running the scaling benchmark alone starts no server.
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
        // Set last: a non-null clients means that the desktop and the connection are there too.
        if (conn) clients = std::make_unique<X11Clients>(*conn);
    }
};

void BM_FirstReading200(benchmark::State& state) {
    Desk& d = Desk::get();
    if (!d.clients) return state.SkipWithError("no test desktop");
    // Four programs of fifty windows each.
    while (d.programs.size() < 4) {
        auto p = std::make_unique<TestClient>(
            *d.desktop, std::vector<std::string>{"--title", "창 0", "--size", "400x300"});
        if (!p->ready()) return state.SkipWithError("client did not start");
        // The title given at start belongs to the first window, so 49 commands bring a program to
        // fifty, and four programs to 200.
        for (int i = 1; i < 50; ++i) p->command("open 창 " + std::to_string(i));
        // Kept in the desk, since the library may call this function several times: later calls
        // find four programs and open nothing more.
        d.programs.push_back(std::move(p));
    }
    if (!d.desktop->waitFor([&] { return d.desktop->clientList().size() >= 200; }, 30))
        return state.SkipWithError("the windows did not all appear");
    std::size_t entries = 0;
    for (auto _ : state) {
        auto list = d.clients->frontToBack();
        entries = list ? list->size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["windows"] = static_cast<double>(d.desktop->clientList().size());
    // The size of the last reading only, or 0 if it failed.
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_FirstReading200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Capture1280x800To840(benchmark::State& state) {
    Desk& d = Desk::get();
    if (!d.clients) return state.SkipWithError("no test desktop");
    TestClient big(*d.desktop, {"--title", "큰 창", "--size", "1280x800"});
    if (!big.ready()) return state.SkipWithError("client did not start");
    d.desktop->waitFor([&] { return d.desktop->activeWindow() == big.window(); }, 5);
    // The capture's own work: without the wait for a client to repaint after the redirection.
    X11ClientModel model(*d.conn, *d.clients);
    X11ScreenCapture capture(*d.clients, model, d.dispatch, /*settle=*/0);
    auto frame = d.clients->read(big.window())->frame;
    const int w = 840;
    // Keeps the proportions, rounding down: a 1280 × 800 frame gives 800 * 840 / 1280 = 525, the
    // height the scaling benchmark uses.
    const int h = static_cast<int>(frame.height() * 840 / frame.width());
    for (auto _ : state) {
        auto image = capture.capture(big.window(), w, h);
        if (!image) return state.SkipWithError("no image");
        benchmark::DoNotOptimize(image);
    }
    state.counters["source_w"] = frame.width();
    state.counters["source_h"] = frame.height();
    // The condition never holds, so this pumps events for the whole 0.05 while the model and the
    // capture still exist.
    d.dispatch.pumpUntil([] { return false; }, 0.05);
}
BENCHMARK(BM_Capture1280x800To840)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Scale1280x800To840(benchmark::State& state) {
    // Filled once outside the loop, so that only the scaling is timed.
    Image source = Image::filled(1280, 800, 0xFF336699u);
    for (auto _ : state) benchmark::DoNotOptimize(X11ScreenCapture::scale(source, 840, 525));
}
BENCHMARK(BM_Scale1280x800To840)->Unit(benchmark::kMillisecond);

}  // namespace
