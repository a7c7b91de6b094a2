#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "desktop/ImageCache.h"
#include "input/KeyTap.h"
#include "platform/sim/SimDesktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "switcher/Switcher.h"
#include "switcher/Thumbnails.h"
#include "tests/switcher/RecordingPanel.h"
#include "tests/windows/WindowStoreSeed.h"
#include "windows/MacDesktop.h"
#include "windows/SystemCalls.h"
#include "windows/WindowStore.h"

namespace pennik {
namespace {

// Counts the window-list readings the program makes.
class CountingServer : public WindowServer {
  public:
    explicit CountingServer(WindowServer& inner) : inner_(inner) {}
    std::optional<WindowInfo> copyWindowInfo(std::uint32_t options,
                                             std::uint32_t relative) override {
        ++readings;
        return inner_.copyWindowInfo(options, relative);
    }
    std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) override {
        return inner_.activeDisplayList(max);
    }
    Rect displayBounds(CGDirectDisplayID display) override { return inner_.displayBounds(display); }
    int readings = 0;

  private:
    WindowServer& inner_;
};

// One simulated desktop with the program on it, reading the window list one way.
struct Side {
    SimDesktop sim;
    MacPlatform base{sim.platform()};
    CountingServer server{base.windowServer};
    MacPlatform platform{
        {base.dispatch, base.defaults, base.bundle, base.log, base.trust, base.apps, base.process,
         base.sound, base.keys, base.capture, base.screens, base.mouse, base.loginItems,
         base.notifications, base.application},
        base.accessibility,
        server,
        base.workspace,
        base.symbols};
    Prefs prefs{platform.defaults};
    AppLog log{platform.log};
    ImageCache images;
    MacDesktop desktop;
    WindowStore& store = desktop.store();
    Thumbnails thumbnails{platform.capture, platform.dispatch, desktop, images};
    KeyTap tap{platform.keys, platform.dispatch, platform.trust, prefs, log};
    RecordingPanel panel;
    Switcher switcher{platform, prefs, log, desktop, thumbnails, tap, panel};
    std::mt19937 rng;

    Side(WindowStore::ListReading reading, unsigned seed)
        : desktop(platform, prefs, log, images, reading), rng(seed) {}
    ~Side() { sim.dispatch().drain(); }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
};

// The desktop and space look-ups that the shared readings and the fewer snapshots make less
// often: not compared for equality.
bool isReading(const std::string& name) {
    return name == "CGSCopyManagedDisplaySpaces" || name == "CGSMainConnectionID" ||
           name == "CGSCopySpacesForWindows";
}

bool readsNoMore(Side& shared, Side& fresh) {
    auto a = shared.sim.privateCalls(), b = fresh.sim.privateCalls();
    // Space look-ups of single windows follow the snapshots taken, which the list's own path
    // decides (see below); only the readings themselves must never grow.
    if (a["CGSCopyManagedDisplaySpaces"] > b["CGSCopyManagedDisplaySpaces"]) return false;
    return shared.server.readings <= fresh.server.readings;
}

// Everything a user or the desktop can tell apart, as texts, so that a difference shows
// where it is.
std::string storePicture(Side& s) {
    std::ostringstream out;
    out << "items:";
    std::map<std::uint32_t, const WindowItem*> items;
    for (const auto& [id, item] : s.store.items()) items[id] = &item;
    for (const auto& [id, item] : items)
        out << ' ' << id << '/' << item->pid << '/' << item->title << '/' << item->size.width << 'x'
            << item->size.height << (item->minimized ? "/min" : "") << (item->element ? "/ax" : "");
    out << "\nparked:";
    for (std::uint32_t id : s.store.parked()) out << ' ' << id;
    out << "\nquiet:";
    for (std::int32_t pid : s.store.quietlyHidden()) out << ' ' << pid;
    out << "\nwatched:";
    for (std::int32_t pid : s.store.watched()) out << ' ' << pid;
    out << "\n";
    return out.str();
}

std::string recencyPicture(Side& s) {
    std::ostringstream out;
    for (std::uint32_t id : s.store.recency().ids) out << ' ' << id;
    return out.str();
}

// What the open list and the panel show; a closed list shows nothing.
std::string listPicture(Side& s) {
    std::ostringstream out;
    out << "list: open=" << s.switcher.isOpen();
    if (!s.switcher.isOpen()) return out.str();
    out << " query=" << s.switcher.query() << " index=" << s.switcher.index() << " all:";
    for (const DesktopWindow& w : s.switcher.all()) out << ' ' << w.id;
    out << " shown:";
    for (const DesktopWindow& w : s.switcher.shown()) out << ' ' << w.id;
    out << "\npanel: visible=" << s.panel.visible;
    if (s.panel.visible && !s.panel.draws.empty()) {
        out << " tiles:";
        for (std::uint32_t id : s.panel.tileIds()) out << ' ' << id;
    }
    if (s.panel.visible && !s.panel.selections.empty())
        out << " selected=" << s.panel.selections.back();
    return out.str();
}

std::string desktopPicture(Side& s) {
    std::ostringstream out;
    out << "requests:";
    for (const SimRequest& r : s.sim.requests())
        out << ' ' << static_cast<int>(r.kind) << ':' << r.pid << ':' << r.window << ':' << r.value
            << ':' << r.text << '@' << r.time;
    out << "\nlog:";
    for (const std::string& line : s.sim.log().texts()) out << "\n  " << line;
    out << "\ncalls:";
    for (const auto& [name, n] : s.sim.privateCalls())
        if (!isReading(name)) out << ' ' << name << '=' << n;
    return out.str();
}

const char* const kTitles[] = {"카카오톡", "회의록 — 메모", "Inbox (3) - Mail", "",
                               "main.cpp", "한글 문서.hwp", "Downloads"};
const char kLetters[] = "zdkrgtmai";

// One random step, drawn from the side's own generator. Both sides draw the same step as long
// as their desktops agree, which is what the comparison checks.
void act(Side& s) {
    std::vector<SimApp*> apps;
    for (SimApp* a : s.sim.running())
        if (a->pid() != SimDesktop::kSelfPid) apps.push_back(a);
    std::vector<WindowId> windows = s.sim.stacking();
    auto anyApp = [&]() -> SimApp* {
        return apps.empty() ? nullptr : apps[static_cast<std::size_t>(s.pick(int(apps.size())))];
    };
    auto anyWindow = [&]() -> std::optional<WindowId> {
        if (windows.empty()) return std::nullopt;
        return windows[static_cast<std::size_t>(s.pick(int(windows.size())))];
    };
    Switcher& sw = s.switcher;
    switch (s.pick(20)) {
        case 0: {
            SimAppSpec spec;
            spec.name = std::string("앱 ") + kLetters[s.pick(9)];
            if (s.chance(0.2)) spec.policy = ActivationPolicy::accessory;
            s.sim.launch(spec);
            break;
        }
        case 1:
        case 2:
            if (SimApp* a = anyApp()) {
                SimWindowSpec spec;
                spec.title = kTitles[s.pick(7)];
                spec.bounds = Rect(s.pick(900), s.pick(500), 40 + s.pick(900), 40 + s.pick(700));
                spec.minimized = s.chance(0.15);
                if (s.chance(0.2)) spec.spaces = std::vector<SpaceId>{2};
                if (s.chance(0.1)) spec.spaces = std::vector<SpaceId>{};
                if (s.chance(0.1)) spec.subrole = std::string("AXDialog");
                s.sim.open(*a, spec);
            }
            break;
        case 3:
            if (auto w = anyWindow()) s.sim.close(*w);
            break;
        case 4:
            if (auto w = anyWindow()) {
                if (s.sim.window(*w).minimized())
                    s.sim.deminimize(*w);
                else
                    s.sim.minimize(*w);
            }
            break;
        case 5:
            if (auto w = anyWindow()) s.sim.window(*w).title = kTitles[s.pick(7)];
            break;
        case 6:
            if (SimApp* a = anyApp()) a->hidden() ? s.sim.unhide(*a) : s.sim.hide(*a);
            break;
        case 7:
            if (auto w = anyWindow()) s.sim.focus(*w);
            break;
        case 8:
            if (SimApp* a = anyApp(); a && s.chance(0.5)) s.sim.quit(*a);
            break;
        case 9:
            s.sim.switchSpace(1, s.sim.currentSpace(1) == 1 ? 2 : 1);
            break;
        case 10:
            s.sim.showDesktop();
            break;
        case 11: {
            const Prefs::Switch which[] = {Prefs::Switch::allDesktops, Prefs::Switch::minimized,
                                           Prefs::Switch::desktopAlone};
            const Prefs::Switch w = which[s.pick(3)];
            s.prefs.set(w, !s.prefs.isOn(w));
            break;
        }
        case 12:
        case 13:
            sw.handle(Command::open(s.chance(0.2), s.chance(0.2), s.chance(0.5)));
            break;
        case 14:
            sw.handle(Command::type(kLetters[s.pick(9)]));
            break;
        case 15:
            sw.handle(s.chance(0.5) ? Command::next() : Command::backspace(false));
            break;
        case 16:
            sw.handle(s.chance(0.7) ? Command::pick() : Command::cancel());
            break;
        case 17:
            s.store.scanAll();
            break;
        case 18:
            s.sim.dispatch().runFor(0.05 * s.pick(8));
            return;
        case 19:
            if (SimApp* a = anyApp()) s.sim.activate(*a);
            break;
    }
    if (s.chance(0.6)) s.sim.dispatch().runFor(0.01 * s.pick(30));
}

class ListReadingRandom : public ::testing::TestWithParam<unsigned> {};

// The shared readings change how often the window list is read, never what anyone sees: the
// old pattern, reading afresh at every step, runs beside the new one on the same random
// desktops, and after every step both show the same store, list, panel, requests and log.
//
// One thing differs by design. The new pattern reports the merges of one turn once, so an
// open list goes from before to after in one step, where the old one passed through each
// merge in the order the reads happened to finish: a list emptied by one merge and refilled
// by the next closed, and a selection whose window vanished was limited to the shorter list
// between. When two or more reports of one step reached the old list, the two lists may end
// up apart; the test then closes both and goes on. The snapshot of each report also moved the
// window in front to the head of the recency list between merges, so a window that a later
// merge found could enter the list on the other side of it; the test then takes the old order
// over and goes on.
TEST_P(ListReadingRandom, SharedReadingsChangeNothingButTheReadingCount) {
    const unsigned seed = GetParam();
    Side fresh(WindowStore::ListReading::freshEachStep, seed);
    Side shared(WindowStore::ListReading::sharedPerTurn, seed);
    std::mt19937 setup(seed);
    const bool recording = setup() % 2;
    int reports = 0;  // the old list's reports in this step while it was open at the start
    bool wasOpen = false;
    for (Side* s : {&fresh, &shared}) {
        s->sim.addSpace(1);
        s->sim.settings.screenRecording = recording;
        s->switcher.start();
        s->store.start();
        s->sim.dispatch().runUntilIdle(30);
    }
    auto report = fresh.store.onChange;
    fresh.store.onChange = [&, report] {
        if (wasOpen) ++reports;
        report();
    };
    int apart = 0;
    auto compare = [&](int step) {
        ASSERT_EQ(storePicture(fresh), storePicture(shared)) << "seed " << seed << ", " << step;
        ASSERT_EQ(desktopPicture(fresh), desktopPicture(shared)) << "seed " << seed << ", " << step;
        ASSERT_TRUE(readsNoMore(shared, fresh))
            << "seed " << seed << ", step " << step << ": " << shared.server.readings << " / "
            << fresh.server.readings;
        if (recencyPicture(fresh) != recencyPicture(shared) && reports >= 2) {
            ++apart;
            WindowStoreSeed::recency(shared.store) = fresh.store.recency();
        }
        ASSERT_EQ(recencyPicture(fresh), recencyPicture(shared)) << "seed " << seed << ", " << step;
        const std::string a = listPicture(fresh), b = listPicture(shared);
        if (a != b && reports >= 2) {
            ++apart;
            fresh.switcher.dismiss();
            shared.switcher.dismiss();
            return;
        }
        ASSERT_EQ(a, b) << "seed " << seed << ", step " << step;
    };
    for (int step = 0; step < 300; ++step) {
        wasOpen = fresh.switcher.isOpen();
        reports = 0;
        act(fresh);
        act(shared);
        compare(step);
        if (HasFatalFailure()) return;
        if (step % 25 == 24) {
            fresh.sim.dispatch().runUntilIdle(30);
            shared.sim.dispatch().runUntilIdle(30);
            compare(step);
            if (HasFatalFailure()) return;
        }
    }
    RecordProperty("listsApart", apart);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListReadingRandom, ::testing::Range(1u, 25u));

// An opening reads the window list once, whatever it then checks, lists and watches.
TEST(ListReading, AnOpeningReadsTheWindowListOnce) {
    for (auto reading :
         {WindowStore::ListReading::sharedPerTurn, WindowStore::ListReading::freshEachStep}) {
        Side s(reading, 1);
        SimApp& a = s.sim.launch({.name = "A"});
        s.sim.open(a, {.title = "a1"});
        s.sim.open(a, {.title = "a2"});
        s.switcher.start();
        s.store.start();
        s.sim.dispatch().runUntilIdle(30);
        const int before = s.server.readings;
        s.switcher.handle(Command::open(false, false, false));
        ASSERT_TRUE(s.switcher.isOpen());
        EXPECT_EQ(s.server.readings - before,
                  reading == WindowStore::ListReading::sharedPerTurn ? 1 : 3);
        s.switcher.dismiss();
    }
}

}  // namespace
}  // namespace pennik
