#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/ImageCache.h"
#include "platform/sim/SimDesktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "windows/SystemCalls.h"
#include "windows/WindowStore.h"

namespace pennik {

// A simulated desktop with the store on top, as the program builds it.
class WindowStoreTest : public ::testing::Test {
  protected:
    SimDesktop desk;
    MacPlatform platform{desk.platform()};
    Prefs prefs{desk.defaults()};
    AppLog appLog{desk.log()};
    SystemCalls calls{platform.symbols, appLog};
    ImageCache images;
    std::unique_ptr<WindowStore> store =
        std::make_unique<WindowStore>(platform, prefs, appLog, calls, images);
    int changes = 0;
    std::vector<std::uint32_t> focusReports;

    WindowStoreTest() {
        store->onChange = [this] { ++changes; };
        store->onFocus = [this](std::uint32_t id) { focusReports.push_back(id); };
    }

    void TearDown() override {
        desk.dispatch().drain();
        store.reset();
    }

    SimDispatch& dispatch() { return desk.dispatch(); }
    void settle() { dispatch().runUntilIdle(60); }
    void startStore() {
        store->start();
        settle();
    }

    SimApp& launch(const std::string& name, ActivationPolicy policy = ActivationPolicy::regular) {
        SimAppSpec what;
        what.name = name;
        what.policy = policy;
        return desk.launch(what);
    }
    static SimWindowSpec windowNamed(std::string title, bool minimized = false,
                                     std::optional<std::vector<SpaceId>> spaces = std::nullopt) {
        SimWindowSpec s;
        s.title = std::move(title);
        s.minimized = minimized;
        s.spaces = std::move(spaces);
        return s;
    }
    static SimWindowSpec sized(std::string title, double width, double height) {
        SimWindowSpec s = windowNamed(std::move(title));
        s.bounds = Rect(100, 100, width, height);
        return s;
    }
    WindowId open(SimApp& app, SimWindowSpec s = SimWindowSpec()) {
        return desk.open(app, std::move(s));
    }

    static std::vector<std::uint32_t> idsOf(const std::vector<WindowItem>& items) {
        std::vector<std::uint32_t> ids;
        for (auto& item : items) ids.push_back(item.id);
        return ids;
    }
    std::vector<std::uint32_t> listed(std::optional<std::int32_t> onlyApp = std::nullopt) {
        return idsOf(store->snapshot(onlyApp, false).items);
    }
    bool has(std::uint32_t id) const { return store->items().count(id) != 0; }
    bool inRecency(std::uint32_t id) const {
        auto& ids = store->recency().ids;
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    std::size_t jobs(QoS qos) {
        auto all = dispatch().startedJobs();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), qos));
    }
    // Virtual times, from now, at which background jobs of `qos` started within `span`.
    std::vector<double> jobTimes(QoS qos, double span, double step = 0.01) {
        std::vector<double> times;
        const double start = dispatch().now();
        std::size_t seen = jobs(qos);
        for (double t = 0; t <= span; t += step) {
            dispatch().runFor(step);
            for (std::size_t now = jobs(qos); seen < now; ++seen)
                times.push_back(dispatch().now() - start);
        }
        return times;
    }
    std::size_t logged(const std::string& text) { return desk.log().count(text); }
};

}  // namespace pennik
