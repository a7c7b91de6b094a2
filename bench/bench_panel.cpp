// The Qt panel, offscreen: the first frame of 200 windows with thumbnails (with the scaled
// copies of an earlier opening at hand, and without any), the redraw after one typed letter,
// and the memory of 200 tiles and 200 thumbnails. Counters in milliseconds of wall time
// split a pass into its steps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/Program.h"
#include "platform/Allocator.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/QtPanel.h"
#include "switcher/view/Renditions.h"
#include "switcher/view/TileView.h"
#include "windows/MacDesktop.h"

using namespace pennik;

namespace {

QApplication& qt() {
    static int argc = 1;
    static char name[] = "bench_panel";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        Allocator::tuneForIdle();  // as the program does at start
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

using Clock = std::chrono::steady_clock;

// The tiles' queued drawing (good copies of sampled thumbnails, faces painted anew), turn after
// turn as the event loop would run it while nothing else happens.
void settleFaces() {
    for (int turn = 0; turn < 100000 && !FaceQueue::shared().idle(); ++turn)
        QCoreApplication::processEvents();
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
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
    MacPlatform platform = sim.platform();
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
        program = std::make_unique<Program>(platform, panel, MacDesktop::maker(platform));
        program->launch();
        sim.dispatch().runUntilIdle(60);
    }
    ~Desk() {
        program->tap.stop();
        sim.dispatch().drain();
        program.reset();
        QCoreApplication::sendPostedEvents();  // as the event loop would, between key presses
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
        QCoreApplication::sendPostedEvents();  // as the event loop would, between key presses
    }
};

// The panel's share only: the model is made as the switcher makes it, then the tiles are
// built, the window shown and painted once. `cold`: no scaled copy of any image is at hand,
// as on the first opening with these thumbnails; otherwise those of the previous pass are.
void panelFirstFrame(benchmark::State& state, bool cold) {
    Desk desk;
    desk.open();  // the thumbnails come into the cache
    desk.sim.dispatch().runFor(2);
    const Switcher& switcher = desk.program->switcher;
    WindowStore& store = macStore(desk.program->desktop());
    ImageCache& images = desk.program->images;
    const PanelModel model = PanelModel::make(
        switcher.shown(), switcher.grid(), switcher.index(), switcher.typed(),
        desk.platform.screens.mainScreen()->visibleFrame, true,
        [&store](std::int32_t pid) {
            return PanelModel::AppFacts{store.appName(pid), store.icon(pid), store.isHidden(pid)};
        },
        [&images](std::uint32_t id) { return images.get(id); });
    desk.close();
    Clock::duration draw{}, present{}, paint{}, refine{};
    std::size_t scalings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) Renditions::shared().clear();
        const std::size_t scaled = Renditions::shared().scalings();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        desk.panel.draw(model);
        const auto t1 = Clock::now();
        desk.panel.present();
        const auto t2 = Clock::now();
        desk.paint();
        const auto t3 = Clock::now();
        state.PauseTiming();
        draw += t1 - t0;
        present += t2 - t1;
        paint += t3 - t2;
        // The good copies of the thumbnails the frame only sampled, and the frame with them.
        const auto r0 = Clock::now();
        settleFaces();
        desk.paint();
        refine += Clock::now() - r0;
        scalings += Renditions::shared().scalings() - scaled;  // made while refining
        if (desk.panel.tiles().size() != 200 || !desk.panel.tiles()[0]->hasPreview())
            state.SkipWithError("not 200 tiles with thumbnails");
        desk.panel.hide();
        QCoreApplication::sendPostedEvents();  // as the event loop would, between key presses
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["draw_ms"] = ms(draw) / n;
    state.counters["present_ms"] = ms(present) / n;
    state.counters["paint_ms"] = ms(paint) / n;
    state.counters["refine_ms"] = ms(refine) / n;  // after the frame, off the timed path
    state.counters["scaled"] = static_cast<double>(scalings) / n;  // images scaled per pass
}

void BM_PanelFirstFrame200(benchmark::State& state) {
    panelFirstFrame(state, false);
}
BENCHMARK(BM_PanelFirstFrame200)->Unit(benchmark::kMillisecond);

void BM_PanelFirstFrame200Cold(benchmark::State& state) {
    panelFirstFrame(state, true);
}
BENCHMARK(BM_PanelFirstFrame200Cold)->Unit(benchmark::kMillisecond);

void BM_PanelTypeLetter200(benchmark::State& state) {
    Desk desk;
    desk.open();
    desk.sim.dispatch().runFor(2);
    desk.paint();
    settleFaces();  // the good copies of what the first frame sampled
    Clock::duration handle{}, paint{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        desk.program->switcher.handle(Command::type('z'));  // ㅋ: the Korean half
        const auto t1 = Clock::now();
        desk.paint();
        const auto t2 = Clock::now();
        state.PauseTiming();
        handle += t1 - t0;
        paint += t2 - t1;
        desk.program->switcher.handle(Command::backspace(false));
        desk.paint();
        settleFaces();  // as the event loop would, between key presses
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["filter_and_draw_ms"] = ms(handle) / n;
    state.counters["paint_ms"] = ms(paint) / n;
}
BENCHMARK(BM_PanelTypeLetter200)->Unit(benchmark::kMillisecond);

// The resident size, and apart from it the bytes the thumbnails hold (shared with the cache,
// never copied per tile) and the bytes of the tiles' own scaled copies.
void BM_PanelResident200(benchmark::State& state) {
    Renditions::shared().clear();
    Desk desk;
    desk.open();
    desk.sim.dispatch().runFor(2);
    desk.paint();
    settleFaces();  // the good copies of what the frame sampled
    desk.paint();
    const long shown = residentKiB();
    std::size_t previews = 0;
    double thumbnailBytes = 0;
    for (auto* tile : desk.panel.tiles()) {
        previews += tile->hasPreview();
        thumbnailBytes += static_cast<double>(tile->previewImage().sizeInBytes());
    }
    // The tiles painted so far each keep their face: the tile's size at the pixel ratio.
    double faceBytes = 0;
    int painted = 0;
    for (auto* tile : desk.panel.tiles())
        if (tile->facesPainted() > 0) {
            const QSize pixels = Renditions::pixelSize(QSizeF(tile->size()), 1.0);
            faceBytes += 4.0 * pixels.width() * pixels.height();
            ++painted;
        }
    for (auto _ : state) benchmark::DoNotOptimize(desk.panel.tiles().data());
    state.counters["painted_tiles"] = painted;
    state.counters["face_bytes_per_painted_tile"] = painted ? faceBytes / painted : 0;
    const double tiles = static_cast<double>(desk.panel.tiles().size());
    state.counters["tiles"] = tiles;
    state.counters["thumbnails"] = static_cast<double>(previews);
    state.counters["resident_MiB"] = static_cast<double>(shown) / 1024.0;
    state.counters["bytes_per_thumbnail"] =
        previews ? thumbnailBytes / static_cast<double>(previews) : 0;
    // Only the tiles painted so far hold scaled copies; the rest make theirs when they
    // scroll into view.
    state.counters["scaled_copies"] = static_cast<double>(Renditions::shared().count());
    state.counters["bytes_per_scaled_copy"] =
        Renditions::shared().count() ? static_cast<double>(Renditions::shared().bytes()) /
                                           static_cast<double>(Renditions::shared().count())
                                     : 0;
}
BENCHMARK(BM_PanelResident200)->Iterations(1);

}  // namespace
