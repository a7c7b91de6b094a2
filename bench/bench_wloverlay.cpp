// The panel's picture on a real sway (headless, started here as in the Wayland tests): a key
// that moves the selection, from the switcher's command through the render to the commit of
// the overlay's layer surface, on panels of 20 and 200 windows at the output's scale 1 and 2.
// The figures stop at the commit: when the compositor puts it on screen is its own frame's
// business. Skips itself where sway cannot start.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>

#include "app/Program.h"
#include "bench/PanelRig.h"
#include "platform/Allocator.h"
#include "platform/qt/QtDispatch.h"
#include "platform/sim/SimDesktop.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOverlay.h"
#include "platform/wayland/WaylandScreens.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/ImagePanel.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "windows/MacDesktop.h"

using namespace pennik;

namespace {

using Clock = std::chrono::steady_clock;

// The switcher on a simulated desktop of the output's size, its panel shown on sway.
struct Desk {
    QApplication& app = bench::offscreenToolkit();  // before the dispatch that runs on it
    std::unique_ptr<wltest::SwayHeadless> sway;
    QtDispatch dispatch;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandScreens> screens;
    std::unique_ptr<WaylandOverlay> overlay;
    SimDesktop sim;
    MacPlatform platform = sim.platform();
    std::unique_ptr<ImagePanel> panel;
    std::unique_ptr<Program> program;
    std::string why;

    Desk(int windows, int scale) {
        // The simulated display is 1440 × 900 points: the output the same in logical pixels.
        sway = wltest::SwayHeadless::start(
            {.config = {"output HEADLESS-1 scale " + std::to_string(scale)},
             .width = 1440 * scale,
             .height = 900 * scale},
            &why);
        if (!sway) return;
        connection = WaylandConnection::open(dispatch, sway->socketPath(), &why);
        if (!connection) return;
        screens = std::make_unique<WaylandScreens>(*connection);
        overlay = std::make_unique<WaylandOverlay>(*connection, *screens);
        panel = std::make_unique<ImagePanel>(platform.screens, *overlay);
        bench::openWindows(sim, windows, [](int a) { return "Browser " + std::to_string(a); });
        program = std::make_unique<Program>(platform, *panel, MacDesktop::maker(platform));
        bench::openList(sim, *program);
        settle();
    }
    ~Desk() {
        if (program) {
            program->switcher.dismiss();
            program->tap.stop();
            sim.dispatch().drain();
            program.reset();
        }
        QCoreApplication::sendPostedEvents();
        panel.reset();
        overlay.reset();
        screens.reset();
        connection.reset();
    }
    bool ready() const { return program && overlay->configured(); }
    void settle() {
        bench::drainFaces();
        if (connection) connection->roundtrip();
        QCoreApplication::processEvents();
    }
};

void selectionCommitted(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!desk.ready()) {
        state.SkipWithError(("sway: " + desk.why).c_str());
        return;
    }
    Clock::duration key{};
    for (auto _ : state) {
        const std::uint64_t before = desk.overlay->commits();
        const auto t0 = Clock::now();
        desk.program->switcher.handle(Command::next());
        while (desk.overlay->commits() == before) QCoreApplication::processEvents();
        key += Clock::now() - t0;
        state.PauseTiming();
        desk.settle();  // the compositor's releases, the face queue's leftovers
        state.ResumeTiming();
    }
    state.counters["key_to_commit_ms"] = bench::ms(key) / static_cast<double>(state.iterations());
    state.counters["buffers"] = static_cast<double>(desk.overlay->buffersMade());
}

BENCHMARK(selectionCommitted)->Apply(bench::windowsAndScales);

}  // namespace
