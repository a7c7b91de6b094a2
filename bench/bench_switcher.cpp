// Main-thread cost of the switcher with 200 windows listed: opening the list
// (snapshot, first pick, grid) and one typed letter (filter, grid, model).
// The simulated desktop's own share (building the window list, answering
// the desktop look-ups) is measured apart.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"

namespace {

using namespace pennik;

// Renders nothing; keeps the list "visible" so that typing redraws.
class NullPanel : public Panel {
  public:
    bool visible = false;
    void draw(const PanelModel& model) override { benchmark::DoNotOptimize(model.tiles.data()); }
    bool isVisible() const override { return visible; }
    void present() override { visible = true; }
    void hide() override { visible = false; }
    void select(int) override {}
    void setImage(std::uint32_t, const Image&) override {}
};

// 20 applications with 10 windows each, Korean and Latin names and titles.
struct Desk {
    SimDesktop sim;
    NullPanel panel;
    std::unique_ptr<Program> program;

    Desk() {
        for (int a = 0; a < 20; ++a) {
            SimAppSpec spec;
            spec.name = a % 2 ? "카카오톡 " + std::to_string(a) : "Browser " + std::to_string(a);
            SimApp& app = sim.launch(spec);
            for (int w = 0; w < 10; ++w) {
                SimWindowSpec window;
                window.title = w % 2 ? "회의록 " + std::to_string(w) + " — 메모"
                                     : "Inbox (" + std::to_string(w) + ") - Mail";
                window.bounds = Rect(40.0 * w, 30.0 * a, 600 + 20.0 * w, 400 + 10.0 * a);
                sim.open(app, window);
            }
        }
        program = std::make_unique<Program>(sim.platform(), panel);
        program->launch();
        sim.dispatch().runUntilIdle(60);
    }
    ~Desk() {
        program->tap.stop();
        sim.dispatch().drain();
        program.reset();
    }
};

void BM_Open200(benchmark::State& state) {
    Desk desk;
    Switcher& switcher = desk.program->switcher;
    for (auto _ : state) {
        switcher.handle(Command::open(false, false, false));
        state.PauseTiming();
        if (switcher.all().size() != 200) state.SkipWithError("not 200 windows");
        switcher.dismiss();
        desk.sim.dispatch().runUntilIdle(60);  // the rescans open starts
        desk.sim.log().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open200)->Unit(benchmark::kMicrosecond);

void BM_TypeLetter200(benchmark::State& state) {
    Desk desk;
    Switcher& switcher = desk.program->switcher;
    switcher.handle(Command::open(false, false, true));
    desk.sim.dispatch().runFor(0.01);  // sticky: shown at once
    if (!desk.panel.visible || switcher.shown().size() != 200) state.SkipWithError("not shown");
    for (auto _ : state) {
        switcher.handle(Command::type('d'));  // ㅇ: every Korean window matches
        state.PauseTiming();
        switcher.handle(Command::backspace(false));  // back to every window
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypeLetter200)->Unit(benchmark::kMicrosecond);

// The simulated desktop's share of opening: the on-screen window list and
// one desktop look-up per listed window.
void BM_SimShareOfOpen(benchmark::State& state) {
    Desk desk;
    WindowStore& store = desk.program->store;
    for (auto _ : state) {
        auto list = store.list(WindowStore::kOnScreenList);
        auto current = desk.program->calls.currentSpaces();
        for (const auto& [id, item] : store.items())
            benchmark::DoNotOptimize(desk.program->calls.spaces(id));
        benchmark::DoNotOptimize(list.data());
        benchmark::DoNotOptimize(current);
    }
}
BENCHMARK(BM_SimShareOfOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
