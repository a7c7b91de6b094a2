// What a screen reader adds to a selection change in the Qt panel: the panel of 20 tiles shown
// on its own Xvfb, the toolkit's accessibility on because a listener registered as a screen
// reader would be (the tests' own accessibility bus on a private session bus).
//   select/told:       select() with the focus and selection events sent to the bus
//   select/untold:     select() with the same events made but not sent (what the panel's own
//                      bookkeeping costs; the toolkit does nothing without a screen reader)
//   select/answered:   select() and then the main thread answering the listener's questions
//                      about each event until it has read the new focus (main-thread CPU time)
// The goal is the difference told - untold, the cost an accessibility event adds: <= 0.5 ms.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QAccessible>
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/sim/SimDesktop.h"
#include "switcher/view/QtPanel.h"
#include "tests/x11/fixture/AtSpiListener.h"
#include "tests/x11/fixture/SessionBus.h"
#include "tests/x11/fixture/TestDesktop.h"

namespace {

using namespace pennik;
using namespace pennik::x11test;

constexpr int kTiles = 20;

void pump() {
    QCoreApplication::processEvents();
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string label(int i) {
    return "Browser " + std::to_string(i) + ", 회의록 " + std::to_string(i) + " — 메모";
}

struct Stage {
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<AtSpiListener> reader;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<QtPanel> panel;
    int selected = 0;

    static Stage& get() {
        static Stage s;
        return s;
    }
    bool ready() const { return panel != nullptr; }

    Stage() {
        std::string why;
        desktop = TestDesktop::start(&why);
        if (desktop) bus = SessionBus::start(&why);
        if (bus) {
            bus->use();
            reader = AtSpiListener::start("bench_a11y", &why);
        }
        if (!reader) {
            std::fprintf(stderr, "no accessibility bus: %s\n", why.c_str());
            return;
        }
        static int argc = 1;
        static char name[] = "bench_a11y";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
        for (int turn = 0; turn < 2000 && !QAccessible::isActive(); ++turn)
            reader->waitFor([](const auto&) { return false; }, 0.005, pump);
        if (!QAccessible::isActive()) {
            std::fprintf(stderr, "the toolkit's accessibility did not turn on\n");
            return;
        }
        sim = std::make_unique<SimDesktop>();
        platform = std::make_unique<Platform>(sim->platform());
        panel = std::make_unique<QtPanel>(platform->screens);
        PanelModel m;
        m.frame = Rect(100, 100, 1200, 700);
        m.contentSize = Size{1200, 700};
        for (int i = 0; i < kTiles; ++i) {
            PanelModel::Tile t;
            t.id = static_cast<std::uint32_t>(100 + i);
            t.frame = Rect(20 + (i % 5) * 230, 20 + (i / 5) * 170, 220, 160);
            t.title = "회의록 " + std::to_string(i) + " — 메모";
            t.appName = "Browser " + std::to_string(i);
            t.accessibilityLabel = label(i);
            t.selected = i == 0;
            m.tiles.push_back(t);
        }
        panel->draw(m);
        panel->present();
        // Shown, and the first focus heard.
        reader->waitFor(
            [](const AtSpiListener::Json& e) { return e.value("event", "") == "focus:"; }, 10,
            pump);
        drain();
    }
    // Lets the listener's questions about earlier changes be answered.
    void drain() {
        std::size_t heard = 0;
        do {
            heard = reader->seen().size();
            reader->waitFor([](const auto&) { return false; }, 0.3, pump);
        } while (reader->seen().size() > heard);
        reader->forget();
    }
    int next() {
        selected = (selected + 1) % kTiles;
        return selected;
    }
};

void selectTold(benchmark::State& state) {
    Stage& s = Stage::get();
    if (!s.ready()) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    for (auto _ : state) s.panel->select(s.next());
    s.drain();
}

void selectUntold(benchmark::State& state) {
    Stage& s = Stage::get();
    if (!s.ready()) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    const QAccessible::UpdateHandler before =
        QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    for (auto _ : state) s.panel->select(s.next());
    QAccessible::installUpdateHandler(before);
}

void selectAnswered(benchmark::State& state) {
    Stage& s = Stage::get();
    if (!s.ready()) {
        state.SkipWithError("no accessibility bus");
        return;
    }
    double cpu = 0;
    std::int64_t heard = 0;
    for (auto _ : state) {
        const std::string name = label(s.next());
        const double start = threadSeconds();
        s.panel->select(s.selected);
        auto focus = s.reader->waitFor(
            [&](const AtSpiListener::Json& e) {
                return e.value("event", "") == "focus:" && e.value("name", "") == name;
            },
            5, pump);
        cpu += threadSeconds() - start;
        heard += focus ? 1 : 0;
        s.reader->forget();
    }
    state.counters["main_cpu_ms"] =
        benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    state.counters["heard"] = benchmark::Counter(static_cast<double>(heard));
}

}  // namespace

BENCHMARK(selectUntold)->Name("select/untold")->Unit(benchmark::kMicrosecond);
// A bounded run: the listener reads back every event sent.
BENCHMARK(selectTold)->Name("select/told")->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(selectAnswered)->Name("select/answered")->Iterations(50)->Unit(benchmark::kMillisecond);
