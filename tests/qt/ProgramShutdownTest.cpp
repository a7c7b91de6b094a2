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

namespace pennik {
namespace {

// The whole program on the real dispatch: real worker threads, the real
// tap thread, Qt's event loop; the desktop is simulated.
TEST(ProgramShutdown, WaitsForTheJobsInFlightAndLeavesNothingBehind) {
    SimDesktop sim;
    for (const char* name : {"Terminal", "메모", "Safari"}) {
        SimApp& app = sim.launch({.name = name});
        for (const char* title : {"하나", "two"}) sim.open(app, {.title = title});
    }
    // Its first look-up happens in the focus job, after the gate: the log line
    // shows that the job ran on through the shutdown.
    sim.settings.missingFunctions.insert("SLPSPostEventRecordTo");
    const WindowId focused = sim.stacking().back();
    const WindowItem item{.id = focused,
                          .pid = sim.window(focused).pid(),
                          .title = "two",
                          .size = {800, 600},
                          .element = sim.windowElement(focused)};

    QtDispatch dispatch;
    LockedDesktop desktop(sim, dispatch);
    RecordingPanel panel;
    auto program = std::make_unique<Program>(desktop.platform(), panel);

    desktop.shut();
    ASSERT_TRUE(program->launch());
    program->store.focus(item);
    program->thumbnails.noteFocus(focused);
    // Each application's scan and observer registration, and the focus job,
    // stand at the gate.
    ASSERT_TRUE(runUntil([&] { return desktop.waiting() >= 7; }));
    ASSERT_FALSE(dispatch.activeTimers().empty());
    EXPECT_TRUE(program->tap.running());

    std::thread opener([&] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!dispatch.shuttingDown() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        desktop.open();
    });
    program->shutdown();
    opener.join();

    // Every job that was under way got through the gate and ended: the
    // program's instances may go now.
    EXPECT_EQ(desktop.waiting(), 0);
    EXPECT_GE(desktop.answered(), 7);
    EXPECT_EQ(sim.log().count("missing system call SLPSPostEventRecordTo"), 1u);
    EXPECT_FALSE(program->tap.running());
    EXPECT_EQ(sim.keys().tapCount(), 0u);
    EXPECT_TRUE(dispatch.activeTimers().empty());
    // The results the jobs handed back were dropped: the store never heard.
    QCoreApplication::processEvents();
    EXPECT_TRUE(program->store.items.empty());
    program.reset();
}

}  // namespace
}  // namespace pennik
