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

QApplication& qt() {
    static int argc = 1;
    static char name[] = "bench_wloverlay";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        Allocator::tuneForIdle();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The switcher on a simulated desktop of the output's size, its panel shown on sway.
struct Desk {
    QApplication& app = qt();  // before the dispatch that runs on it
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
        sim.settings.screenRecording = true;
        for (int a = 0; a * 10 < windows; ++a) {
            SimAppSpec spec;
            spec.name = "Browser " + std::to_string(a);
            SimApp& app = sim.launch(spec);
            for (int w = 0; w < 10 && a * 10 + w < windows; ++w) {
                SimWindowSpec window;
                window.title = "회의록 " + std::to_string(w) + " — 메모";
                window.bounds = Rect(40.0 * w, 30.0 * a, 900 + 20.0 * w, 600 + 10.0 * a);
                sim.open(app, window);
            }
        }
        program = std::make_unique<Program>(platform, *panel, MacDesktop::maker(platform));
        program->launch();
        sim.dispatch().runUntilIdle(60);
        program->switcher.handle(Command::open(false, false, true));
        sim.dispatch().runFor(2);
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
        for (int turn = 0; turn < 100000 && !FaceQueue::shared().idle(); ++turn)
            QCoreApplication::processEvents();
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
    state.counters["key_to_commit_ms"] = ms(key) / static_cast<double>(state.iterations());
    state.counters["buffers"] = static_cast<double>(desk.overlay->buffersMade());
}

BENCHMARK(selectionCommitted)
    ->ArgNames({"windows", "scale"})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({200, 1})
    ->Args({200, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
