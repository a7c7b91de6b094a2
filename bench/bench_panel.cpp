// The Qt panel, offscreen: the first frame of 200 windows with thumbnails,
// the redraw after one typed letter, and the resident size with 200 tiles.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/QtPanel.h"
#include "switcher/view/TileView.h"

using namespace pennik;

namespace {

QApplication& qt() {
    static int argc = 1;
    static char name[] = "bench_panel";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// 20 applications with 10 windows each; every window captured (840 wide at most).
struct Desk {
    SimDesktop sim;
    Platform platform = sim.platform();
    QtPanel panel{platform.screens};
    std::unique_ptr<Program> program;
    QImage frame;

    Desk() {
        qt();
        sim.settings.screenRecording = true;
        for (int a = 0; a < 20; ++a) {
            SimAppSpec spec;
            spec.name = a % 2 ? "카카오톡 " + std::to_string(a) : "Browser " + std::to_string(a);
            SimApp& app = sim.launch(spec);
            for (int w = 0; w < 10; ++w) {
                SimWindowSpec window;
                window.title = w % 2 ? "회의록 " + std::to_string(w) + " — 메모"
                                     : "Inbox (" + std::to_string(w) + ") - Mail";
                window.bounds = Rect(40.0 * w, 30.0 * a, 900 + 20.0 * w, 600 + 10.0 * a);
                sim.open(app, window);
            }
        }
        program = std::make_unique<Program>(platform, panel);
        program->launch();
        sim.dispatch().runUntilIdle(60);
    }
    ~Desk() {
        program->tap.stop();
        sim.dispatch().drain();
        program.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sticky: drawn and presented at once.
    void open() {
        program->switcher.handle(Command::open(false, false, true));
        sim.dispatch().runFor(0.001);
    }
    void paint() {
        QWidget* w = panel.window();
        if (frame.size() != w->size())
            frame = QImage(w->size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        w->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    void close() {
        program->switcher.dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The panel's share only: the model is made as the switcher makes it, then
// the tiles are built, the window shown and painted once.
void BM_PanelFirstFrame200(benchmark::State& state) {
    Desk desk;
    desk.open();  // the thumbnails come into the cache
    desk.sim.dispatch().runFor(2);
    const Switcher& switcher = desk.program->switcher;
    WindowStore& store = desk.program->store;
    ImageCache& images = desk.program->images;
    const PanelModel model = PanelModel::make(
        switcher.shown(), switcher.grid(), switcher.index(), switcher.query(),
        desk.platform.screens.mainScreen()->visibleFrame, true,
        [&store](std::int32_t pid) {
            return PanelModel::AppFacts{store.appName(pid), store.icon(pid), store.isHidden(pid)};
        },
        [&images](std::uint32_t id) { return images.get(id); });
    desk.close();
    for (auto _ : state) {
        desk.panel.draw(model);
        desk.panel.present();
        desk.paint();
        state.PauseTiming();
        if (desk.panel.tiles().size() != 200 || !desk.panel.tiles()[0]->hasPreview())
            state.SkipWithError("not 200 tiles with thumbnails");
        desk.panel.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelFirstFrame200)->Unit(benchmark::kMillisecond);

void BM_PanelTypeLetter200(benchmark::State& state) {
    Desk desk;
    desk.open();
    desk.sim.dispatch().runFor(2);
    desk.paint();
    for (auto _ : state) {
        desk.program->switcher.handle(Command::type('z'));  // ㅋ: the Korean half
        desk.paint();
        state.PauseTiming();
        desk.program->switcher.handle(Command::backspace(false));
        desk.paint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelTypeLetter200)->Unit(benchmark::kMillisecond);

void BM_PanelResident200(benchmark::State& state) {
    const long before = residentKiB();
    Desk desk;
    desk.open();
    desk.sim.dispatch().runFor(2);
    desk.paint();
    const long shown = residentKiB();
    std::size_t previews = 0;
    for (auto* tile : desk.panel.tiles()) previews += tile->hasPreview();
    for (auto _ : state) benchmark::DoNotOptimize(desk.panel.tiles().data());
    state.counters["tiles"] = static_cast<double>(desk.panel.tiles().size());
    state.counters["thumbnails"] = static_cast<double>(previews);
    state.counters["resident_MiB"] = static_cast<double>(shown) / 1024.0;
    state.counters["desk_and_panel_MiB"] = static_cast<double>(shown - before) / 1024.0;
}
BENCHMARK(BM_PanelResident200)->Iterations(1);

}  // namespace
