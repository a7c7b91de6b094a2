/*
 * Runs a table of platform calls twice, first on the main thread and then each from a background
 * job, and collects what the dispatcher reports as violations. The main-thread pass has to stay
 * silent, and each background call has to give exactly one report that names it. A last job makes
 * the calls that are allowed off the main thread and expects silence again. A new main-thread
 * service belongs in the table, a call open to jobs in the last block.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

// The desktop's main-thread services report a call from a background job, as
// the platform's would misbehave there; the same calls on the main thread are
// fine.
TEST(SimThreadRules, MainThreadServicesReportCallsFromBackgroundJobs) {
    SimDesktop sim;
    SimApp& app = sim.launch({.name = "Terminal"});
    const WindowId window = sim.open(app, {.title = "bash"});
    MacPlatform p = sim.platform();
    // The label is more than a description: the expected report is this text followed by " off the
    // main thread", so it has to match the simulation's wording exactly.
    struct Case {
        const char* call;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"NSWorkspace runningApplications", [&] { p.workspace.runningApplications(); }},
        {"NSWorkspace frontmostApplication", [&] { p.workspace.frontmostApplication(); }},
        {"runningApplicationWithProcessIdentifier:",
         [&] { p.workspace.runningApplication(app.pid()); }},
        {"NSWorkspace addObserver", [&] { p.workspace.addObserver("x", [](const auto&) {}); }},
        {"NSWorkspace openURL", [&] { p.workspace.openURL("x-apple.systempreferences:"); }},
        {"NSScreen mainScreen", [&] { p.screens.mainScreen(); }},
        {"NSScreen screens", [&] { p.screens.screens(); }},
        {"CGPreflightScreenCaptureAccess", [&] { p.capture.preflightAccess(); }},
        {"CGRequestScreenCaptureAccess", [&] { p.capture.requestAccess(); }},
        {"SCShareableContent", [&] { p.capture.getShareableContent(true, false, [](auto) {}); }},
        {"SCScreenshotManager captureImage",
         [&] {
             p.capture.captureImage(window, {10, 10}, [](auto) {});
         }},
        {"NSSound beep", [&] { p.sound.beep(); }},
    };
    std::vector<std::string> what;
    // Reports from every pass land in this one list, which is why it is cleared before each
    // background call.
    sim.dispatch().onViolation = [&](const std::string& w) { what.push_back(w); };

    for (const Case& c : cases) c.make();
    // Runs the completions too, so that one reporting a violation late would still be caught here.
    sim.dispatch().runUntilIdle();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(what.empty()) << what.front();

    for (const Case& c : cases) {
        what.clear();
        sim.dispatch().background(QoS::userInitiated, c.make);
        // The job runs here and not when it is queued, so the list is complete only after this
        // line.
        sim.dispatch().runUntilIdle();
        EXPECT_EQ(what, std::vector<std::string>{std::string(c.call) + " off the main thread"});
    }
    // The calls that jobs make are fine there.
    what.clear();
    // The handle is fetched inside the job as well, so getting it, reading its state and hiding
    // through it are all covered.
    sim.dispatch().background(QoS::userInitiated, [&] {
        RunningApp handle = app.handle();
        handle->isHidden();
        handle->hide();
        p.windowServer.copyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
        p.log.write("s", "c", LogLevel::error, "x", {});
        p.symbols.find(kGlobalNamespace, "CGSMainConnectionID");
    });
    sim.dispatch().runUntilIdle();
    EXPECT_TRUE(what.empty());
}

}  // namespace
}  // namespace pennik
