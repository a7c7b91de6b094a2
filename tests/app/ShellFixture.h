#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "tests/switcher/RecordingPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {

// The status item as a test sees it: whether it found a place, each state it
// was given, and its menu opened by hand.
class RecordingStatusItem : public StatusItem {
  public:
    bool hasTray = true;
    int installs = 0;
    std::vector<State> states;
    std::function<std::vector<MenuItem>()> menuNeedsUpdate;
    std::function<void(MenuAction)> perform;

    bool install(std::function<std::vector<MenuItem>()> needsUpdate,
                 std::function<void(MenuAction)> act) override {
        ++installs;
        menuNeedsUpdate = std::move(needsUpdate);
        perform = std::move(act);
        return hasTray;
    }
    void update(const State& state) override { states.push_back(state); }

    std::vector<MenuItem> open() { return menuNeedsUpdate(); }
    // Chooses the item with this title from a freshly opened menu.
    void choose(const std::string& title) {
        for (const MenuItem& item : open())
            if (item.title == title) return perform(item.action);
        ADD_FAILURE() << "no menu item " << title;
    }
};

// The settings window as a simulated window of the program's own process:
// it is on the desktop while shown, so the store can find it.
class SimSettingsView : public SettingsWindow::View {
  public:
    SimSettingsView(SimDesktop& sim, SettingsWindow& controller)
        : sim_(sim), controller_(controller) {}
    ~SimSettingsView() override { takeDown(); }

    static constexpr double kTitleBar = 28;
    Rect frame_{0, 0, SettingsWindow::kContentWidth, SettingsWindow::kContentHeight + kTitleBar};
    bool miniaturized = false;
    int deminiaturized = 0;
    int fronts = 0;

    Rect frame() override { return frame_; }
    void setFrame(const Rect& frame) override { frame_ = frame; }
    bool isMiniaturized() override { return miniaturized; }
    void deminiaturize() override {
        miniaturized = false;
        ++deminiaturized;
    }
    void makeKeyAndOrderFront() override {
        if (!window_)
            window_ =
                sim_.open(sim_.self(), {.title = controller_.title(),
                                        .bounds = {460, 100, frame_.width(), frame_.height()}});
        ++fronts;
    }
    void orderFrontRegardless() override {}

    // The user closes it.
    void close() {
        takeDown();
        controller_.windowWillClose();
    }
    std::optional<WindowId> window() const { return window_; }

  private:
    void takeDown() {
        if (window_) sim_.close(*window_);
        window_.reset();
    }
    SimDesktop& sim_;
    SettingsWindow& controller_;
    std::optional<WindowId> window_;
};

// The whole shell on a simulated desktop with virtual time.
class ShellTest : public ::testing::Test {
  protected:
    SimDesktop sim;
    RecordingPanel panel;
    RecordingStatusItem statusItem;
    std::unique_ptr<Program> program;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<SimSettingsView*> views;  // each one the controller made

    void TearDown() override { quit(); }

    // One run of the program, from main to the end of launching.
    void launch() {
        quit();
        program =
            std::make_unique<Program>(sim.platform(), panel, MacDesktop::maker(sim.platform()));
        delegate = std::make_unique<AppDelegate>(*program, statusItem, [this](SettingsWindow& c) {
            auto view = std::make_unique<SimSettingsView>(sim, c);
            views.push_back(view.get());
            return view;
        });
        sim.application().setActivationPolicy(ActivationPolicy::accessory);
        delegate->applicationDidFinishLaunching();
        settle();
    }
    // The program ends; the desktop and its stored defaults stay.
    void quit() {
        if (!program) return;
        program->tap.stop();
        sim.dispatch().drain();
        delegate.reset();
        program.reset();
        views.clear();
        statusItem = RecordingStatusItem{};
    }
    void settle() { sim.dispatch().runUntilIdle(5); }
    void run(double seconds) { sim.dispatch().runFor(seconds); }

    SettingsWindow& settings() { return delegate->settingsWindow(); }
    SettingsModel& model() { return settings().model(); }
    SimSettingsView& view() { return *views.at(0); }
    // The settings window is on the desktop now.
    bool windowShown() { return !views.empty() && views.back()->window().has_value(); }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const MenuItem& item : statusItem.open())
            out.push_back(item.separator ? "---" : item.title);
        return out;
    }
    std::vector<double> timerIntervals() {
        std::vector<double> out;
        for (auto& t : sim.dispatch().activeTimers()) out.push_back(t.interval);
        return out;
    }
    int pollTimers() {
        // The permission's fast poll has the same interval, but a tolerance.
        int n = 0;
        for (auto& t : sim.dispatch().activeTimers())
            n += t.interval == SettingsModel::kPollInterval && t.tolerance == 0;
        return n;
    }
    SimApp& rival(const std::string& bundleId, const std::string& name) {
        return sim.launch({.name = name, .bundleId = bundleId});
    }
};

}  // namespace pennik
