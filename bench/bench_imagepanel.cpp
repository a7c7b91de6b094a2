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
#include "bench/PanelRig.h"
#include "platform/Allocator.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/ImagePanel.h"
#include "windows/MacDesktop.h"

using namespace pennik;

namespace {

using Clock = std::chrono::steady_clock;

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
    // Only the changed rows and columns, as the Wayland overlay copies a change.
    void showChanged(const Image& image, const Rect&, double s, const Rect& changed) override {
        const auto t0 = Clock::now();
        const int x0 = static_cast<int>(changed.minX() * s),
                  x1 = static_cast<int>(changed.maxX() * s);
        const int y0 = static_cast<int>(changed.minY() * s),
                  y1 = static_cast<int>(changed.maxY() * s);
        for (int y = y0; y < y1; ++y) {
            const std::size_t i = static_cast<std::size_t>(y) * image.width + x0;
            std::memcpy(buffer.data() + i, image.pixels->data() + i,
                        static_cast<std::size_t>(x1 - x0) * 4);
        }
        copying += Clock::now() - t0;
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
        bench::offscreenToolkit();
        overlay.scale = scale;
        bench::openWindows(sim, windows, [](int a) {
            return a % 2 ? "카카오톡 " + std::to_string(a) : "Browser " + std::to_string(a);
        });
        program = std::make_unique<Program>(platform, panel, MacDesktop::maker(platform));
        bench::openList(sim, *program);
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
        bench::drainFaces();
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
    state.counters["key_to_picture_ms"] = (bench::ms(handle) + bench::ms(picture)) / n;
    state.counters["switcher_ms"] = bench::ms(handle) / n;
    state.counters["render_and_hand_ms"] = bench::ms(picture) / n;
    state.counters["copy_ms"] = bench::ms(desk.overlay.copying) / n;
    state.counters["pictures_per_key"] = static_cast<double>(renders) / n;
    const QWidget* w = desk.panel.inner().window();
    state.counters["picture_px"] = w->width() * scale * w->height() * scale;
}

// A typed letter filters the list: the panel is laid out and drawn again, all of it.
void letterDrawn(benchmark::State& state) {
    const int windows = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    Desk desk(windows, scale);
    Clock::duration key{};
    for (auto _ : state) {
        const long before = desk.overlay.shows;
        const auto t0 = Clock::now();
        desk.program->switcher.handle(Command::type('z'));  // ㅋ: the Korean half
        while (desk.overlay.shows == before) QCoreApplication::processEvents();
        key += Clock::now() - t0;
        state.PauseTiming();
        desk.program->switcher.handle(Command::backspace(false));
        desk.settle();
        state.ResumeTiming();
    }
    state.counters["key_to_picture_ms"] = bench::ms(key) / static_cast<double>(state.iterations());
}

BENCHMARK(letterDrawn)->Apply(bench::windowsAndScales);

BENCHMARK(selectionDrawn)->Apply(bench::windowsAndScales);

}  // namespace
