#pragma once

// A simulated desktop of many windows with the whole headless program on it, and two clocks:
// the program's main-thread time (every main-thread task, and the calls a benchmark makes
// itself) and the simulation's share of it (the window list, the space look-ups and the
// workspace, answered on the main thread). Program time is the first less the second.
// Background reads are neither: they run beside the main thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "windows/MacDesktop.h"

namespace pennik::bench {

using Clock = std::chrono::steady_clock;

struct Clocks {
    Clock::duration main{};
    Clock::duration sim{};
    int depth = 0;  // main-thread tasks do not nest, but a benchmark's own call holds tasks

    template <class F>
    auto onMain(F&& f) {
        if (depth++ > 0) {
            struct Leave {
                int& d;
                ~Leave() { --d; }
            } leave{depth};
            return f();
        }
        const auto start = Clock::now();
        struct Leave {
            Clocks& c;
            Clock::time_point start;
            ~Leave() {
                c.main += Clock::now() - start;
                --c.depth;
            }
        } leave{*this, start};
        return f();
    }
    template <class F>
    auto inSim(Dispatch& dispatch, F&& f) {
        if (!dispatch.isMainThread()) return f();
        const auto start = Clock::now();
        struct Leave {
            Clocks& c;
            Clock::time_point start;
            ~Leave() { c.sim += Clock::now() - start; }
        } leave{*this, start};
        return f();
    }
    void reset() { main = sim = {}; }
    double programUs() const {
        return std::chrono::duration<double, std::micro>(main - sim).count();
    }
    double simUs() const { return std::chrono::duration<double, std::micro>(sim).count(); }
};

class TimedDispatch : public Dispatch {
  public:
    TimedDispatch(Dispatch& inner, Clocks& clocks) : inner_(inner), clocks_(clocks) {}
    void async(std::function<void()> task) override { inner_.async(wrap(std::move(task))); }
    TaskHandle after(double seconds, std::function<void()> task) override {
        return inner_.after(seconds, wrap(std::move(task)));
    }
    TaskHandle repeating(double interval, double tolerance, std::function<void()> tick) override {
        return inner_.repeating(interval, tolerance, wrap(std::move(tick)));
    }
    void background(QoS qos, std::function<void()> job) override {
        inner_.background(qos, std::move(job));
    }
    void sleep(double seconds) override { inner_.sleep(seconds); }
    double now() override { return inner_.now(); }
    bool isMainThread() override { return inner_.isMainThread(); }
    void shutdown() override { inner_.shutdown(); }

  private:
    std::function<void()> wrap(std::function<void()> task) {
        Clocks* clocks = &clocks_;
        return [clocks, task = std::move(task)] { clocks->onMain([&] { task(); }); };
    }
    Dispatch& inner_;
    Clocks& clocks_;
};

class TimedWindowServer : public WindowServer {
  public:
    TimedWindowServer(WindowServer& inner, Dispatch& dispatch, Clocks& clocks)
        : inner_(inner), dispatch_(dispatch), clocks_(clocks) {}
    std::optional<WindowInfo> copyWindowInfo(std::uint32_t options,
                                             std::uint32_t relative) override {
        ++readings;
        return clocks_.inSim(dispatch_, [&] { return inner_.copyWindowInfo(options, relative); });
    }
    std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) override {
        return inner_.activeDisplayList(max);
    }
    Rect displayBounds(CGDirectDisplayID display) override { return inner_.displayBounds(display); }
    int readings = 0;

  private:
    WindowServer& inner_;
    Dispatch& dispatch_;
    Clocks& clocks_;
};

class TimedWorkspace : public Workspace {
  public:
    TimedWorkspace(Workspace& inner, Dispatch& dispatch, Clocks& clocks)
        : inner_(inner), dispatch_(dispatch), clocks_(clocks) {}
    std::vector<RunningApp> runningApplications() override {
        return clocks_.inSim(dispatch_, [&] { return inner_.runningApplications(); });
    }
    RunningApp frontmostApplication() override {
        return clocks_.inSim(dispatch_, [&] { return inner_.frontmostApplication(); });
    }
    RunningApp runningApplication(std::int32_t pid) override {
        return clocks_.inSim(dispatch_, [&] { return inner_.runningApplication(pid); });
    }
    void addObserver(const std::string& name,
                     std::function<void(const WorkspaceNotification&)> handler) override {
        inner_.addObserver(name, std::move(handler));
    }
    bool openURL(const std::string& url) override { return inner_.openURL(url); }

  private:
    Workspace& inner_;
    Dispatch& dispatch_;
    Clocks& clocks_;
};

class TimedSymbols : public SymbolSource {
  public:
    TimedSymbols(SymbolSource& inner, Dispatch& dispatch, Clocks& clocks)
        : inner_(inner), dispatch_(dispatch), clocks_(clocks) {}
    LibraryHandle open(const std::string& path, int mode) override {
        return inner_.open(path, mode);
    }
    std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) override {
        auto found = inner_.find(library, name);
        if (!found) return found;
        Clocks* clocks = &clocks_;
        Dispatch* dispatch = &dispatch_;
        if (auto* f = std::get_if<CGSCopySpacesForWindowsFn>(&*found))
            return CGSCopySpacesForWindowsFn([fn = *f, clocks, dispatch](std::int32_t cid,
                                                                         std::uint32_t mask,
                                                                         const Value& windows) {
                return clocks->inSim(*dispatch, [&] { return fn(cid, mask, windows); });
            });
        if (auto* f = std::get_if<CGSCopyManagedDisplaySpacesFn>(&*found))
            return CGSCopyManagedDisplaySpacesFn([fn = *f, clocks, dispatch](std::int32_t cid) {
                return clocks->inSim(*dispatch, [&] { return fn(cid); });
            });
        return found;
    }

  private:
    SymbolSource& inner_;
    Dispatch& dispatch_;
    Clocks& clocks_;
};

// Renders nothing; keeps the list "visible" so that typing and changes redraw.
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

// The Mac's desktop with every application known by seven names, as an X11 desktop knows it
// (the entry's Korean and plain name and generic name, the window class's two parts, the
// executable): what the search converts and looks through at each letter.
class AllNamesDesktop : public MacDesktop {
  public:
    using MacDesktop::MacDesktop;
    std::vector<std::string> appNames(std::int32_t pid) const override {
        const std::string name = appName(pid);
        const std::string n = std::to_string(pid);
        return {name,
                "Application " + n,
                "응용 프로그램 " + n,
                "Generic Tool",
                "app" + n + "-x11",
                "org.example.App" + n,
                "app" + n + "-bin"};
    }
};

// `apps` applications with 10 windows each, Korean and Latin names and titles, every window
// on the current desktop; the all-desktops switch off, so that each listed window costs a
// space look-up as it does for users who keep desktops apart.
struct Desk {
    static constexpr int kPerApp = 10;
    SimDesktop sim;
    Clocks clocks;
    MacPlatform base{sim.platform()};
    TimedDispatch dispatch{base.dispatch, clocks};
    TimedWindowServer server{base.windowServer, base.dispatch, clocks};
    TimedWorkspace workspace{base.workspace, base.dispatch, clocks};
    TimedSymbols symbols{base.symbols, base.dispatch, clocks};
    MacPlatform platform{{dispatch, base.defaults, base.bundle, base.log, base.trust, base.apps,
                          base.process, base.sound, base.keys, base.capture, base.screens,
                          base.mouse, base.loginItems, base.notifications, base.application},
                         base.accessibility,
                         server,
                         workspace,
                         symbols};
    NullPanel panel;
    std::unique_ptr<Program> program;
    std::vector<SimApp*> apps;

    // `quietLast`: the last application's notifications never reach the program, so that
    // only the benchmark asks for its scans.
    // `beforeStart` runs on the built desktop just before the program is made.
    // `allNames`: the applications have many names each (AllNamesDesktop).
    explicit Desk(int appCount, bool quietLast = false,
                  const std::function<void(Desk&)>& beforeStart = {}, bool allNames = false) {
        for (int a = 0; a < appCount; ++a) {
            SimAppSpec spec;
            spec.name = a % 2 ? "카카오톡 " + std::to_string(a) : "Browser " + std::to_string(a);
            apps.push_back(&sim.launch(spec));
            for (int w = 0; w < kPerApp; ++w) open(*apps.back(), w);
        }
        if (quietLast) apps.back()->observerCreateFails = true;
        if (beforeStart) beforeStart(*this);
        Program::DesktopMaker maker = MacDesktop::maker(platform);
        if (allNames)
            maker = [this](const Prefs& prefs, AppLog& log, ImageCache& images) {
                return std::unique_ptr<Desktop>(new AllNamesDesktop(platform, prefs, log, images));
            };
        program = std::make_unique<Program>(platform, panel, maker);
        program->prefs.set(Prefs::Switch::allDesktops, false);
        program->launch();
        settle();
        sim.activate(*apps.front());
        settle();
    }
    ~Desk() { program.reset(); }
    WindowId open(SimApp& app, int n) {
        SimWindowSpec window;
        window.title = n % 2 ? "회의록 " + std::to_string(n) + " — 메모"
                             : "Inbox (" + std::to_string(n) + ") - Mail";
        window.bounds =
            Rect(20 + n % 40 * 10, 30 + n % 30 * 10, 600 + n % 7 * 20, 400 + n % 5 * 10);
        return sim.open(app, window);
    }
    void settle() { sim.dispatch().runUntilIdle(600); }
    int windows() const { return static_cast<int>(macStore(program->desktop()).items().size()); }
};

// Program and simulation time per iteration, and the program's time per window, which stays
// flat from one size to the next when the operation grows linearly. `per_window_ratio` is that
// figure over the same operation's at its first (smallest) size: about 1 for linear growth.
inline void report(benchmark::State& state, const Clocks& clocks, int windows,
                   const std::string& operation) {
    const double n = static_cast<double>(state.iterations());
    const double perWindow = clocks.programUs() * 1000 / n / windows;
    state.counters["program_us"] = clocks.programUs() / n;
    state.counters["sim_us"] = clocks.simUs() / n;
    state.counters["windows"] = windows;
    state.counters["program_ns_per_window"] = perWindow;
    // Sizes run smallest first; the last run at the smallest size is the base.
    static std::map<std::string, std::pair<int, double>> smallest;
    auto& [size, base] = smallest[operation];
    if (size == 0 || windows <= size) {
        size = windows;
        base = perWindow;
    }
    state.counters["per_window_ratio"] = base > 0 ? perWindow / base : 0;
}

}  // namespace pennik::bench
