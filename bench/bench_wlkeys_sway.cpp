// The Wayland key tap on a real compositor (sway headless, started here as the tests start it):
// a key typed on the seat's keyboard (the virtual keyboard) to the tap's callback while a list
// is open; the hold key's release as the tap thread handles it, from the compositor's
// modifiers event to the callback's return (the decision's release in it), the start of a
// switch's activation; and the binding's request to the keyboard surface having the keyboard.
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "input/KeyTap.h"
#include "platform/sim/SimDispatch.h"
#include "platform/sim/SimLog.h"
#include "platform/wayland/WaylandKeySource.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/VirtualKeyboard.h"

namespace {

using namespace pennik;
using Clock = std::chrono::steady_clock;

struct Rig {
    std::string why;
    std::unique_ptr<wltest::SwayHeadless> sway = wltest::SwayHeadless::start({}, &why);
    std::unique_ptr<wltest::VirtualKeyboard> keys;
    SimDispatch dispatch;
    SimLog log;
    std::unique_ptr<WaylandKeySource> source;
    std::unique_ptr<EventTap> tap;
    std::atomic<EventTap*> live{nullptr};
    std::thread thread;
    KeyTap::State state;  // tap thread
    std::atomic<std::uint64_t> events{0};
    std::atomic<std::uint64_t> releases{0};
    std::atomic<std::int64_t> lastEventNs{0};
    std::atomic<std::int64_t> releaseNs{0};  // the tap thread's own time for the last one

    Rig() {
        if (!sway) return;
        keys = wltest::VirtualKeyboard::create(*sway, &why);
        if (!keys) return;
        source = std::make_unique<WaylandKeySource>(dispatch, log, sway->socketPath());
        source->setTriggers(kFlagCommand, {KeyTap::kTab, KeyTap::kGrave});
        source->setFlagsTiming(
            [this](double seconds) { releaseNs.store(static_cast<std::int64_t>(seconds * 1e9)); });
        tap = source->createTap(KeyTap::kEventMask, [this](std::uint32_t type, const KeyEvent& e) {
            const bool wasOpen = state.open;
            auto d = KeyTap::decide(type, e.keyCode, e.flags, e.autorepeat, state, e.character);
            if (state.open != wasOpen) live.load()->setListOpen(state.open);
            lastEventNs.store(Clock::now().time_since_epoch().count());
            if (d.command && d.command->holds<KeyTap::Command::Release>()) releases.fetch_add(1);
            events.fetch_add(1);
            return !d.swallow;
        });
        if (!tap) return;
        live = tap.get();
        thread = std::thread([this] { tap->run(); });
    }
    ~Rig() {
        if (tap) tap->invalidate();
        if (thread.joinable()) thread.join();
    }
    bool ok() const { return tap != nullptr; }

    template <typename P>
    static bool spin(P&& done, double bound = 5) {
        const auto end = Clock::now() + std::chrono::duration<double>(bound);
        while (!done())
            if (Clock::now() > end) return false;
        return true;
    }
    // Alt held, the binding's request, the keyboard on the list's surface; seconds taken.
    double openList() {
        keys->press(KEY_LEFTALT);
        const auto t0 = Clock::now();
        source->requestOpen(WaylandKeySource::Open::forward);
        if (!spin([&] { return source->hasKeyboard(); })) return -1;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    bool closeList() {
        const std::uint64_t before = releases.load();
        keys->release(KEY_LEFTALT);
        return spin([&] { return releases.load() > before; }) &&
               spin([&] { return !source->hasKeyboard(); });
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

void BM_WaylandRequestToKeyboard(benchmark::State& st) {
    Rig& r = rig();
    if (!r.ok()) {
        st.SkipWithError(("no sway: " + r.why).c_str());
        return;
    }
    for (auto _ : st) {
        const double s = r.openList();
        if (s < 0 || !r.closeList()) {
            st.SkipWithError("the keyboard surface did not get the keyboard");
            return;
        }
        st.SetIterationTime(s);
    }
}
BENCHMARK(BM_WaylandRequestToKeyboard)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

void BM_WaylandKeyTypedToCallback(benchmark::State& st) {
    Rig& r = rig();
    if (!r.ok() || r.openList() < 0) {
        st.SkipWithError("no list's keyboard");
        return;
    }
    for (auto _ : st) {
        const std::uint64_t before = r.events.load();
        const auto t0 = Clock::now().time_since_epoch().count();
        r.keys->press(KEY_LEFT);
        if (!Rig::spin([&] { return r.events.load() > before; })) {
            st.SkipWithError("the key did not come");
            return;
        }
        st.SetIterationTime((r.lastEventNs.load() - t0) / 1e9);
        r.keys->release(KEY_LEFT);
        Rig::spin([&] { return r.events.load() > before + 1; });
    }
    r.closeList();
}
BENCHMARK(BM_WaylandKeyTypedToCallback)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

void BM_WaylandReleaseOnTheTapThread(benchmark::State& st) {
    Rig& r = rig();
    if (!r.ok()) {
        st.SkipWithError("no sway");
        return;
    }
    for (auto _ : st) {
        if (r.openList() < 0) {
            st.SkipWithError("no list's keyboard");
            return;
        }
        r.releaseNs.store(-1);
        if (!r.closeList() || r.releaseNs.load() < 0) {
            st.SkipWithError("no release");
            return;
        }
        st.SetIterationTime(r.releaseNs.load() / 1e9);
    }
}
BENCHMARK(BM_WaylandReleaseOnTheTapThread)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

}  // namespace
