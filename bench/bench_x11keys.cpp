// The X key tap's answer time: from a key press sent to the server (XTest)
// to the tap's answer being on its way back (the keyboard taken for an open
// list, or the key replayed to the focused client). The decision is the
// program's own, run as the tap thread runs it. Also the pace of the grab
// rounds of a tap whose chords another client holds. Starts its own Xvfb
// and openbox.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "input/KeyTap.h"
#include "platform/sim/SimLog.h"
#include "platform/x11/X11EventTap.h"
#include "tests/x11/fixture/KeyInjector.h"
#include "tests/x11/fixture/TestDesktop.h"

namespace {

using namespace pennik;
using x11test::KeyInjector;
using Clock = std::chrono::steady_clock;

struct Rig {
    std::unique_ptr<x11test::TestDesktop> desk = x11test::TestDesktop::start();
    SimLog log;
    KeyTap::State state;
    std::unique_ptr<X11EventTap> tap;
    std::thread thread;
    std::unique_ptr<KeyInjector> keys;

    Rig() {
        if (!desk) return;
        state.sameApp = false;  // hold + grave is replayed
        tap = X11EventTap::create(
            {}, KeyTap::kEventMask,
            [this](std::uint32_t type, const KeyEvent& e) {
                const bool wasOpen = state.open;
                auto d = KeyTap::decide(type, e.keyCode, e.flags, e.autorepeat, state);
                if (state.open != wasOpen) tap->setListOpen(state.open);
                return !d.swallow;
            },
            {kFlagCommand, {KeyTap::kTab, KeyTap::kGrave}}, log);
        if (!tap) return;
        thread = std::thread([this] { tap->run(); });
        keys = std::make_unique<KeyInjector>();
    }
    ~Rig() {
        if (tap) tap->invalidate();
        if (thread.joinable()) thread.join();
    }
    bool ok() const { return tap && keys && keys->ok(); }

    // Sends one key and waits for the tap's answer; seconds taken.
    double answer(std::uint8_t keycode, bool press) {
        const std::uint64_t before = tap->answers();
        const auto t0 = Clock::now();
        press ? keys->press(keycode) : keys->release(keycode);
        while (tap->answers() == before) {
            if (Clock::now() - t0 > std::chrono::seconds(2)) return -1;
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

// Hold + Tab: the decision opens a list, the tap takes the keyboard.
void BM_OpeningTabAnswered(benchmark::State& bm) {
    Rig& r = rig();
    if (!r.ok()) return bm.SkipWithError("no X test desktop");
    r.keys->press(KeyInjector::kAltL);
    r.keys->sync();
    for (auto _ : bm) {
        const double t = r.answer(KeyInjector::kTab, true);
        if (t < 0) return bm.SkipWithError("no answer");
        bm.SetIterationTime(t);
        bm.PauseTiming();
        r.answer(KeyInjector::kTab, false);
        r.answer(KeyInjector::kAltL, false);  // the release: the keyboard goes back
        r.keys->press(KeyInjector::kAltL);
        r.keys->sync();
        bm.ResumeTiming();
    }
    r.keys->release(KeyInjector::kAltL);
    r.keys->sync();
}
BENCHMARK(BM_OpeningTabAnswered)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Hold + grave with the same-application switch off: replayed to the client.
void BM_PassedChordReplayed(benchmark::State& bm) {
    Rig& r = rig();
    if (!r.ok()) return bm.SkipWithError("no X test desktop");
    r.keys->press(KeyInjector::kAltL);
    r.keys->sync();
    for (auto _ : bm) {
        const double t = r.answer(KeyInjector::kGrave, true);
        if (t < 0) return bm.SkipWithError("no answer");
        bm.SetIterationTime(t);
        bm.PauseTiming();
        r.keys->release(KeyInjector::kGrave);
        r.keys->sync();
        bm.ResumeTiming();
    }
    r.keys->release(KeyInjector::kAltL);
    r.keys->sync();
}
BENCHMARK(BM_PassedChordReplayed)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A key typed into an open list: decided under the keyboard grab.
void BM_KeyInOpenListAnswered(benchmark::State& bm) {
    Rig& r = rig();
    if (!r.ok()) return bm.SkipWithError("no X test desktop");
    r.keys->press(KeyInjector::kAltL);
    r.answer(KeyInjector::kTab, true);
    r.answer(KeyInjector::kTab, false);
    for (auto _ : bm) {
        const double t = r.answer(KeyInjector::kA, true);
        if (t < 0) return bm.SkipWithError("no answer");
        bm.SetIterationTime(t);
        bm.PauseTiming();
        r.answer(KeyInjector::kA, false);
        bm.ResumeTiming();
    }
    r.answer(KeyInjector::kAltL, false);
}
BENCHMARK(BM_KeyInOpenListAnswered)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A second tap beside the first finds every chord held (by the first): the
// grab rounds it makes over a few seconds of real time, and those of the
// first, which holds all of its chords, over the same stretch.
void BM_RefusedChordsRetryRate(benchmark::State& bm) {
    Rig& r = rig();
    if (!r.ok()) return bm.SkipWithError("no X test desktop");
    SimLog log;
    auto second = X11EventTap::create(
        {}, KeyTap::kEventMask, [](std::uint32_t, const KeyEvent&) { return true; },
        {kFlagCommand, {KeyTap::kTab, KeyTap::kGrave}}, log);
    if (!second) return bm.SkipWithError("no second tap");
    std::thread serving([&] { second->run(); });
    constexpr double kSeconds = 5;
    double refused = 0, held = 0;
    for (auto _ : bm) {
        const std::uint64_t a0 = second->grabRounds(), b0 = r.tap->grabRounds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        refused = static_cast<double>(second->grabRounds() - a0) / took;
        held = static_cast<double>(r.tap->grabRounds() - b0) / took;
        bm.SetIterationTime(took);
    }
    second->invalidate();
    serving.join();
    bm.counters["refused_rounds_per_s"] = refused;
    bm.counters["held_rounds_per_s"] = held;
}
BENCHMARK(BM_RefusedChordsRetryRate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
