// The Wayland key tap's own work, without a compositor: the translation of one key event by
// place (key code, character, flags), one wl_keyboard key event to the callback's return with
// the program's decision in it, and the hold key's release (the modifiers event) to the
// decision's release command, the path a switch's activation waits on.
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <memory>

#include "input/KeyTap.h"
#include "platform/wayland/WaylandKeyMap.h"
#include "platform/wayland/WaylandKeyboard.h"

namespace {

using namespace pennik;

void BM_WaylandTranslateKey(benchmark::State& st) {
    auto map = WaylandKeyMap::fromNames("us,kr,de");
    if (!map) {
        st.SkipWithError("no keymap");
        return;
    }
    const std::uint32_t z = *map->keyByName("AB01");
    map->setModifiers(map->mask("Mod1") | map->mask("Shift"), 0, 0, 2);
    for (auto _ : st) {
        benchmark::DoNotOptimize(map->virtualKey(z));
        benchmark::DoNotOptimize(map->character(z));
        benchmark::DoNotOptimize(map->flags());
    }
}
BENCHMARK(BM_WaylandTranslateKey);

// The decision as the tap thread runs it, with a list open.
struct Decision {
    KeyTap::State state;
    std::uint64_t commands = 0;
    WaylandKeyboard keyboard{[this](std::uint32_t type, const KeyEvent& e) {
        auto d = KeyTap::decide(type, e.keyCode, e.flags, e.autorepeat, state, e.character);
        if (d.command) ++commands;
        return !d.swallow;
    }};
    std::uint32_t alt = 0;
    explicit Decision(const char* layouts) {
        auto map = WaylandKeyMap::fromNames(layouts);
        alt = map->mask("Mod1");
        keyboard.keymap(std::move(map));
        keyboard.enter({});
        keyboard.modifiers(alt, 0, 0, 0);
    }
};

void BM_WaylandKeyEventToCallback(benchmark::State& st) {
    Decision d("us,kr");
    d.keyboard.request(WaylandKeyboard::Open::forward, {}, false);  // the list is open
    for (auto _ : st) {
        d.keyboard.key(KEY_TAB, true, 0);  // next
        d.keyboard.key(KEY_TAB, false, 0);
    }
    st.counters["commands"] = static_cast<double>(d.commands);
    st.SetItemsProcessed(st.iterations() * 2);
}
BENCHMARK(BM_WaylandKeyEventToCallback);

void BM_WaylandReleaseToCommand(benchmark::State& st) {
    Decision d("us");
    for (auto _ : st) {
        st.PauseTiming();
        d.keyboard.modifiers(d.alt, 0, 0, 0);
        d.keyboard.request(WaylandKeyboard::Open::forward, {}, true);
        if (!d.state.open) d.keyboard.request(WaylandKeyboard::Open::forward, {}, false);
        st.ResumeTiming();
        d.keyboard.modifiers(0, 0, 0, 0);  // the hold key's release: the release command
    }
    st.counters["commands"] = static_cast<double>(d.commands);
}
BENCHMARK(BM_WaylandReleaseToCommand);

}  // namespace
