#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/Program.h"
#include "platform/qt/QtDispatch.h"
#include "platform/sim/SimDesktop.h"
#include "tests/qt/EventLoop.h"
#include "tests/qt/LockedDesktop.h"
#include "tests/switcher/RecordingPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

// The whole program on the real dispatch: real worker threads, the real tap
// thread, Qt's event loop; only the desktop is simulated.
TEST(ProgramShutdown, WaitsForTheJobsInFlightAndLeavesNothingBehind) {
    SimDesktop sim;
    std::vector<WindowId> windows;
    for (const char* name : {"Terminal", "메모", "Safari"}) {
        SimApp& app = sim.launch({.name = name});
        for (const char* title : {"하나", "two"})
            windows.push_back(sim.open(app, {.title = title}));
    }
    for (WindowId id : windows) sim.focus(id);
    const WindowId previous = windows[windows.size() - 2];
    // Its first look-up happens in the focus job, behind the gate: the log
    // line shows that the job ran on through the shutdown.
    sim.settings.missingFunctions.insert("SLPSPostEventRecordTo");

    QtDispatch dispatch;
    LockedDesktop desktop(sim, dispatch);
    RecordingPanel panel;
    auto program =
        std::make_unique<Program>(desktop.platform(), panel, MacDesktop::maker(desktop.platform()));

    // The scans run on the workers and merge on the main thread.
    ASSERT_TRUE(program->launch());
    ASSERT_TRUE(
        runUntil([&] { return macStore(program->desktop()).items().size() == windows.size(); }));

    // ⌘ Tab, release: the pick's focus job and the rescans of the opening
    // stand at the gate; the thumbnail service waits to capture the window.
    desktop.shut();
    sim.keys().flagsChanged(kFlagCommand);
    sim.keys().keyDown(KeyTap::kTab);
    sim.keys().keyUp(KeyTap::kTab);
    ASSERT_TRUE(runUntil([&] { return program->switcher.isOpen(); }));
    sim.keys().flagsChanged(0);
    ASSERT_TRUE(runUntil([&] { return !program->switcher.isOpen() && desktop.waiting() >= 5; }));
    program->thumbnails.noteFocus(previous);
    ASSERT_FALSE(dispatch.activeTimers().empty());
    EXPECT_TRUE(sim.requests(SimRequest::Kind::setFront).empty());

    std::thread opener([&] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!dispatch.shuttingDown() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        desktop.open();
    });
    program->shutdown();

    // Every job under way got through the gate and ended before shutdown()
    // returned: the program's instances may go now.
    EXPECT_EQ(desktop.waiting(), 0);
    auto fronts = sim.requests(SimRequest::Kind::setFront);
    EXPECT_EQ(fronts.size(), 1u);
    EXPECT_TRUE(!fronts.empty() && fronts[0].window == previous);
    EXPECT_EQ(sim.log().count("missing system call SLPSPostEventRecordTo"), 1u);
    EXPECT_FALSE(program->tap.running());
    EXPECT_EQ(sim.keys().tapCount(), 0u);
    EXPECT_TRUE(dispatch.activeTimers().empty());
    program.reset();
    // Only now: a shutdown that did not wait leaves jobs behind the gate,
    // and they wake to find the program gone.
    opener.join();
}

}  // namespace
}  // namespace pennik
