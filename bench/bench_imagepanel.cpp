// The panel drawn off screen and handed over as a picture (the Wayland desktop's way): a key
// that moves the selection, from the switcher's command to the picture handed to the overlay,
// on panels of 20 and 200 windows with thumbnails, at 1 and 2 pixels per point. The overlay
// here copies each picture as the compositor's shared-memory buffer would take it. Counters in
// milliseconds of wall time split a key into its steps; the goal is 8 ms in all.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/Allocator.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/ImagePanel.h"
#include "windows/MacDesktop.h"

using namespace pennik;

namespace {

QApplication& qt() {
    static int argc = 1;
    static char name[] = "bench_imagepanel";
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

// Copies each picture into a buffer of its own, as the Wayland overlay does into shared memory.
class CopyingOverlay : public Overlay {
  public:
    double scale = 1;
    long shows = 0;
    Clock::duration copying{};
    std::vector<std::uint32_t> buffer;

    void show(const Image& image, const Rect&, double) override {
        const auto t0 = Clock::now();
        const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
        if (buffer.size() != n) buffer.resize(n);
        std::memcpy(buffer.data(), image.pixels->data(), n * 4);
        copying += Clock::now() - t0;
        shown_ = true;
        ++shows;
    }
    void hide() override { shown_ = false; }
    bool isShown() const override { return shown_; }
    double scaleAt(const Rect&) const override { return scale; }

  private:
    bool shown_ = false;
};

// `windows` windows in applications of ten, every one captured.
struct Desk {
    SimDesktop sim;
    MacPlatform platform = sim.platform();
    CopyingOverlay overlay;
    ImagePanel panel{platform.screens, overlay};
    std::unique_ptr<Program> program;

    Desk(int windows, double scale) {
        qt();
        overlay.scale = scale;
        sim.settings.screenRecording = true;
        for (int a = 0; a * 10 < windows; ++a) {
            SimAppSpec spec;
            spec.name = a % 2 ? "카카오톡 " + std::to_string(a) : "Browser " + std::to_string(a);
            SimApp& app = sim.launch(spec);
            for (int w = 0; w < 10 && a * 10 + w < windows; ++w) {
                SimWindowSpec window;
                window.title = "회의록 " + std::to_string(w) + " — 메모";
                window.bounds = Rect(40.0 * w, 30.0 * a, 900 + 20.0 * w, 600 + 10.0 * a);
                sim.open(app, window);
            }
        }
        program = std::make_unique<Program>(platform, panel, MacDesktop::maker(platform));
        program->launch();
        sim.dispatch().runUntilIdle(60);
        // Open, the thumbnails in, their good copies made: the panel as a key finds it.
        program->switcher.handle(Command::open(false, false, true));
        sim.dispatch().runFor(2);
        settle();
    }
    ~Desk() {
        program->switcher.dismiss();
        program->tap.stop();
        sim.dispatch().drain();
        program.reset();
        QCoreApplication::sendPostedEvents();
    }
    // The event loop's turns until nothing waits, as between two key presses.
    void settle() {
        for (int turn = 0; turn < 100000 && !FaceQueue::shared().idle(); ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

void selectionDrawn(benchmark::State& state) {
    const int windows = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    Desk desk(windows, scale);
    if (static_cast<int>(desk.panel.inner().tiles().size()) != windows) {
        state.SkipWithError("the tiles are not all there");
        return;
    }
    Clock::duration handle{}, picture{};
    desk.overlay.copying = {};
    long renders = 0;
    for (auto _ : state) {
        const long before = desk.overlay.shows;
        const auto t0 = Clock::now();
        desk.program->switcher.handle(Command::next());
        const auto t1 = Clock::now();
        // The next turn of the event loop makes the picture.
        while (desk.overlay.shows == before) QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        state.PauseTiming();
        handle += t1 - t0;
        picture += t2 - t1;
        renders += desk.overlay.shows - before;
        desk.settle();  // what the face queue still had to do, off the key's path
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["key_to_picture_ms"] = (ms(handle) + ms(picture)) / n;
    state.counters["switcher_ms"] = ms(handle) / n;
    state.counters["render_and_hand_ms"] = ms(picture) / n;
    state.counters["copy_ms"] = ms(desk.overlay.copying) / n;
    state.counters["pictures_per_key"] = static_cast<double>(renders) / n;
    const QWidget* w = desk.panel.inner().window();
    state.counters["picture_px"] = w->width() * scale * w->height() * scale;
}

BENCHMARK(selectionDrawn)
    ->ArgNames({"windows", "scale"})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({200, 1})
    ->Args({200, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
