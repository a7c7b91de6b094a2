#pragma once

// What the image panel's benchmarks share: the toolkit on its offscreen platform, the
// simulated desktop's windows (applications of ten, every one captured), the program opened
// on them with its pictures in, and the event loop's turns until nothing waits.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <chrono>
#include <string>

#include "app/Program.h"
#include "platform/Allocator.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/FaceQueue.h"

namespace pennik::bench {

inline QApplication& offscreenToolkit() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        Allocator::tuneForIdle();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// `windows` windows in applications of ten, every one captured; `name` names application a.
template <typename Name>
void openWindows(SimDesktop& sim, int windows, Name name) {
    sim.settings.screenRecording = true;
    for (int a = 0; a * 10 < windows; ++a) {
        SimAppSpec spec;
        spec.name = name(a);
        SimApp& app = sim.launch(spec);
        for (int w = 0; w < 10 && a * 10 + w < windows; ++w) {
            SimWindowSpec window;
            window.title = "회의록 " + std::to_string(w) + " — 메모";
            window.bounds = Rect(40.0 * w, 30.0 * a, 900 + 20.0 * w, 600 + 10.0 * a);
            sim.open(app, window);
        }
    }
}

// The list open, the thumbnails in, their good copies made: the panel as a key finds it.
inline void openList(SimDesktop& sim, Program& program) {
    program.launch();
    sim.dispatch().runUntilIdle(60);
    program.switcher.handle(Command::open(false, false, true));
    sim.dispatch().runFor(2);
}

// The event loop's turns until the face queue is idle, as between two key presses.
inline void drainFaces() {
    for (int turn = 0; turn < 100000 && !FaceQueue::shared().idle(); ++turn)
        QCoreApplication::processEvents();
}

// The panels each of them measures: 20 and 200 windows, at scale 1 and 2.
inline void windowsAndScales(benchmark::internal::Benchmark* b) {
    b->ArgNames({"windows", "scale"})
        ->Args({20, 1})
        ->Args({20, 2})
        ->Args({200, 1})
        ->Args({200, 2})
        ->Unit(benchmark::kMillisecond);
}

}  // namespace pennik::bench
