#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "tests/switcher/RecordingPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {

// The whole headless program on a simulated desktop: keys go in through the
// desktop's key source and reach the switcher through the real tap thread.
class SwitcherTest : public ::testing::Test {
  protected:
    static constexpr std::uint64_t kCmd = kFlagCommand;
    static constexpr std::uint64_t kShift = kFlagShift;
    static constexpr std::uint64_t kCtrl = kFlagControl;

    SimDesktop sim;
    RecordingPanel panel;
    std::unique_ptr<Program> program =
        std::make_unique<Program>(sim.platform(), panel, MacDesktop::maker(sim.platform()));
    Switcher& switcher = program->switcher;

    void TearDown() override {
        program->tap.stop();
        sim.dispatch().drain();
        program.reset();
    }

    SimApp& app(const std::string& name) {
        SimAppSpec spec;
        spec.name = name;
        return sim.launch(spec);
    }
    WindowId window(SimApp& owner, const std::string& title, Rect bounds = {100, 100, 800, 600}) {
        SimWindowSpec spec;
        spec.title = title;
        spec.bounds = bounds;
        return sim.open(owner, spec);
    }
    void launch() {
        ASSERT_TRUE(program->launch());
        settle();
    }
    void settle() { sim.dispatch().runUntilIdle(30); }
    void run(double seconds) { sim.dispatch().runFor(seconds); }

    // Keys, fed as the keyboard would send them.
    void hold(std::uint64_t flags = kCmd) { sim.keys().flagsChanged(flags); }
    void release() { sim.keys().flagsChanged(0); }
    // True when the key-down reached the application in front.
    bool press(std::int64_t code) {
        const bool delivered = sim.keys().keyDown(code);
        sim.keys().keyUp(code);
        return delivered;
    }
    void tab() { press(KeyTap::kTab); }

    static std::vector<std::uint32_t> ids(const std::vector<DesktopWindow>& items) {
        std::vector<std::uint32_t> out;
        for (const auto& item : items) out.push_back(item.id);
        return out;
    }
    std::vector<std::uint32_t> focusRequests() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : sim.requests(SimRequest::Kind::setFront)) out.push_back(r.window);
        return out;
    }
    // The window the user now sees in front, and its application frontmost.
    bool inFront(WindowId id) {
        SimApp* front = sim.frontmost();
        return !sim.stacking().empty() && sim.stacking().front() == id && front &&
               front->pid() == sim.window(id).pid();
    }
    bool tapOpen() const { return program->tap.state().open; }
};

// Four applications, five windows, used in this order: Safari's 뉴스 last.
class SwitcherDesktopTest : public SwitcherTest {
  protected:
    SimApp* terminal = nullptr;
    SimApp* kakao = nullptr;
    SimApp* memo = nullptr;
    SimApp* safari = nullptr;
    WindowId t1 = 0, k1 = 0, m1 = 0, s1 = 0, s2 = 0;

    void SetUp() override {
        terminal = &app("Terminal");
        kakao = &app("카카오톡");
        memo = &app("메모");
        safari = &app("Safari");
        t1 = window(*terminal, "bash");
        k1 = window(*kakao, "채팅");
        m1 = window(*memo, "할 일");
        s2 = window(*safari, "메일");
        s1 = window(*safari, "뉴스");
        for (WindowId id : {s2, t1, k1, m1, s1}) sim.focus(id);
        launch();
    }
};

}  // namespace pennik
