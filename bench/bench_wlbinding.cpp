// The whole way from the compositor's binding to the panel on a real sway (headless, started
// here as in the Wayland tests), with the real program: Alt held, Tab pressed on the seat's
// virtual keyboard; sway runs `pennik --open`, the launcher hands the request to the running
// copy, the key decision opens the list, and after the panel's delay the panel goes to the
// screen. Printed: the binding to the open list, the binding to the panel shown less the
// delay, the release to the compositor's focus of the pick, and the program's resident memory
// after the switches. The moments come from the program's own log lines (read from its
// standard error as they are written). Skips itself where sway cannot start.
//
//   build/bench/bench_wlbinding [RUNS [WINDOWS]]   (30 and 20 when not given)
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wayland/fixture/PennikRun.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/wayland/fixture/VirtualKeyboard.h"

using namespace pennik::wltest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kPanelDelay = 0.1;  // the switcher's wait before it shows the panel

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Waits for a log line from `from` on that holds `text`, reading as it comes; the moment it
// was read.
std::optional<Clock::time_point> lineAt(PennikRun& p, const std::string& text, std::size_t from,
                                        double bound) {
    const auto end = Clock::now() + std::chrono::duration<double>(bound);
    while (Clock::now() < end) {
        p.pump();
        for (std::size_t i = from; i < p.log().size(); ++i)
            if (p.log()[i].find(text) != std::string::npos) return Clock::now();
    }
    return std::nullopt;
}

void report(const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("%-44s median %7.2f ms  p90 %7.2f ms  min %7.2f ms  (%zu runs)\n", what,
                v[v.size() / 2], v[v.size() * 9 / 10], v.front(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    std::string why;
    auto sway = SwayHeadless::start({.config = {"bindsym Mod1+Tab exec $bin/pennik --open"}}, &why);
    if (!sway) {
        std::printf("skipped: sway did not start: %s\n", why.c_str());
        return 0;
    }
    auto keys = VirtualKeyboard::create(*sway, &why);
    if (!keys) {
        std::printf("skipped: no virtual keyboard: %s\n", why.c_str());
        return 0;
    }
    PennikRun pennik(*sway, {.env = {"PENNIK_LOG_DEBUG=1"}});
    std::vector<std::unique_ptr<TestWindow>> windows;
    // As many windows as the X11 speed script's desktop has.
    const int count = argc > 2 ? std::atoi(argv[2]) : 20;
    for (int n = 1; n <= count; ++n) {
        const std::string title = "window " + std::to_string(n);
        auto w =
            TestWindow::open(*sway, {.appId = "app" + std::to_string(n % 5), .title = title}, &why);
        if (!w) {
            std::printf("skipped: no test window: %s\n", why.c_str());
            return 0;
        }
        windows.push_back(std::move(w));
        sway->waitFor([&] { return sway->focusedTitle() == title; }, 5);
    }
    const long rssStart = rssKb(pennik.pid());

    std::vector<double> toOpen, toShown, toFocus;
    for (int i = 0; i < runs; ++i) {
        pennik.pump();
        const std::size_t from = pennik.log().size();
        const std::string before = sway->focusedTitle();
        keys->press(KEY_LEFTALT);
        const auto t0 = Clock::now();
        keys->tap(KEY_TAB);
        auto opened = lineAt(pennik, "open desktop=", from, 5);
        auto shown = lineAt(pennik, "panel shown", from, 5);
        keys->release(KEY_LEFTALT);
        const auto t1 = Clock::now();
        const bool switched = sway->waitFor([&] { return sway->focusedTitle() != before; }, 5);
        const auto t2 = Clock::now();
        if (!opened || !shown || !switched) {
            std::printf("run %d: no %s; the log:\n%s\n", i,
                        !opened  ? "open"
                        : !shown ? "panel"
                                 : "switch",
                        pennik.logText().c_str());
            return 1;
        }
        toOpen.push_back(ms(*opened - t0));
        toShown.push_back(ms(*shown - t0) - kPanelDelay * 1000);
        toFocus.push_back(ms(t2 - t1));
    }
    report("binding -> list open", toOpen);
    report("binding -> panel shown, less the 0.1 s delay", toShown);
    report("release -> the compositor focuses the pick", toFocus);
    const long rssAfter = rssKb(pennik.pid());
    // Idle: past the program's trim of its memory after the last panel went.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf(
        "program resident memory: %.1f MB at start, %.1f MB just after %d switches, %.1f MB "
        "idle\n",
        rssStart / 1024.0, rssAfter / 1024.0, runs, rssKb(pennik.pid()) / 1024.0);
    return 0;
}
