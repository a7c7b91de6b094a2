#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Desktop.h"
#include "switcher/Panel.h"

namespace pennik {

// A desktop as small as the switcher's side of the seam: windows in recency order, and a
// record of what the switcher asked for. A test changes the windows and calls the report
// itself, as a desktop fed by events would.
class FakeDesktop : public Desktop {
  public:
    struct Call {
        enum class Kind { open, list, rescan, focus, openAlone, close } kind;
        std::uint32_t window = 0;
        Filter filter;
        bool panelVisible = false;  // at the time of the call
    };

    explicit FakeDesktop(const Panel& panel) : panel_(panel) {}

    std::vector<DesktopWindow> windows;  // most recent first
    std::int32_t frontApp = 0;
    bool desktopShown = false;
    std::vector<Call> calls;
    // Each application's names for the search (none set: its tile's name alone), and how
    // often they were asked for.
    std::map<std::int32_t, std::vector<std::string>> names;
    mutable int nameAsks = 0;

    std::vector<Call> callsOf(Call::Kind kind) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    void report() {
        ++reports_;
        if (onChange) onChange();
    }
    DesktopWindow& at(std::uint32_t id) {
        return *std::find_if(windows.begin(), windows.end(),
                             [id](const DesktopWindow& w) { return w.id == id; });
    }

    void start() override {}
    Opened open(const Request& request) override {
        Opened opened;
        opened.frontApp = frontApp;
        if (request.frontAppOnly && frontApp) opened.filter.onlyApp = frontApp;
        opened.filter.onDesktop = request.aloneWhenShown && desktopShown;
        opened.filter.allDesktops = request.allDesktops;
        opened.filter.minimized = request.minimized;
        opened.filter.screen = request.screen;
        opened.listing = listing(opened.filter);
        record(Call::Kind::open, 0, opened.filter);
        return opened;
    }
    Listing list(const Filter& filter) override {
        record(Call::Kind::list, 0, filter);
        return listing(filter);
    }
    void rescan() override { record(Call::Kind::rescan, 0, {}); }
    void rescanOwn() override {}
    std::uint64_t reports() const override { return reports_; }
    std::uint64_t arrival(std::uint32_t) const override { return 0; }
    std::optional<DesktopWindow> window(std::uint32_t id) const override {
        for (const DesktopWindow& w : windows)
            if (w.id == id) return w;
        return std::nullopt;
    }
    std::string appName(std::int32_t pid) const override { return "app " + std::to_string(pid); }
    std::vector<std::string> appNames(std::int32_t pid) const override {
        ++nameAsks;
        auto found = names.find(pid);
        return found != names.end() ? found->second : std::vector<std::string>{appName(pid)};
    }
    std::optional<Image> appIcon(std::int32_t) const override { return std::nullopt; }
    bool isHidden(std::int32_t) const override { return false; }
    void focus(const DesktopWindow& w) override { record(Call::Kind::focus, w.id, {}); }
    // Requests made ready for the key tap: what ran, on whichever thread ran it.
    std::function<void()> focusAhead(const DesktopWindow& w) override {
        return [this, id = w.id] {
            std::lock_guard guard(aheadLock_);
            ahead_.push_back(id);
        };
    }
    std::vector<std::uint32_t> ahead() const {
        std::lock_guard guard(aheadLock_);
        return ahead_;
    }
    void openAlone(const DesktopWindow& w) override { record(Call::Kind::openAlone, w.id, {}); }
    void close(const DesktopWindow& w) override { record(Call::Kind::close, w.id, {}); }
    void hide(std::int32_t) override {}

  private:
    Listing listing(const Filter& filter) const {
        Listing out;
        for (const DesktopWindow& w : windows)
            if ((!filter.onlyApp || w.pid == *filter.onlyApp) && (filter.minimized || !w.minimized))
                out.windows.push_back(w);
        out.frontIsListed = !out.windows.empty() && out.windows.front().pid == frontApp;
        return out;
    }
    void record(Call::Kind kind, std::uint32_t window, const Filter& filter) {
        calls.push_back({kind, window, filter, panel_.isVisible()});
    }

    const Panel& panel_;
    std::uint64_t reports_ = 0;
    mutable std::mutex aheadLock_;
    std::vector<std::uint32_t> ahead_;
};

}  // namespace pennik
