/*
 * Checks the simulated screen capture: permission, the list of shareable windows and images of
 * single windows. Requests answer through a completion that runs when the dispatcher's simulated
 * time reaches the set latency, so nothing arrives until a test runs the dispatcher. A failure
 * also arrives through the completion, as an empty optional. The fixture's two windows, one shown
 * and one minimised, let a test make one fail or be left out while the other works.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

struct SimScreenCaptureTest : ::testing::Test {
    SimDesktop sim;
    ScreenCapture& capture = sim.platform().capture;
    SimApp& app = sim.launch({.name = "A"});
    WindowId shown = sim.open(app, {.title = "a", .bounds = {0, 0, 400, 300}});
    WindowId away = sim.open(app, {.title = "b", .minimized = true});
};

TEST_F(SimScreenCaptureTest, NothingWithoutThePermission) {
    EXPECT_FALSE(capture.preflightAccess());
    // The outer optional tells whether the completion ran, the inner one whether it brought a
    // result. Without permission the outer is set and the inner is empty.
    std::optional<std::optional<std::vector<ShareableWindow>>> content;
    capture.getShareableContent(true, false, [&](auto c) { content = c; });
    std::optional<std::optional<Image>> image;
    capture.captureImage(shown, {.width = 10, .height = 10}, [&](auto i) { image = i; });
    sim.dispatch().runUntilIdle();
    ASSERT_TRUE(content && image);
    EXPECT_FALSE(*content);
    EXPECT_FALSE(*image);
    capture.requestAccess();
    // The single entry comes from requestAccess; the preflight and the two refused requests above
    // add none.
    EXPECT_EQ(sim.count(SimRequest::Kind::screenAccess), 1u);
}

TEST_F(SimScreenCaptureTest, ContentCompletesOnTheMainThreadAfterItsLatency) {
    sim.settings.screenRecording = true;
    sim.capture().contentLatency = 0.02;
    sim.capture().omitted = {away};
    std::optional<std::vector<ShareableWindow>> content;
    bool onMain = false;
    capture.getShareableContent(true, false, [&](auto c) {
        content = c;
        onMain = sim.dispatch().isMainThread();
    });
    // Two steps of 0.01 make up the latency of 0.02, so the content is absent after the first and
    // present after the second.
    sim.dispatch().runFor(0.01);
    EXPECT_FALSE(content);
    sim.dispatch().runFor(0.01);
    ASSERT_TRUE(content);
    EXPECT_TRUE(onMain);
    ASSERT_EQ(content->size(), 1u);
    EXPECT_EQ(content->at(0).windowID, shown);
    EXPECT_EQ(content->at(0).frame, Rect(0, 0, 400, 300));

    sim.capture().contentFails = true;
    bool failed = false;
    capture.getShareableContent(true, false, [&](auto c) { failed = !c; });
    sim.dispatch().runUntilIdle();
    EXPECT_TRUE(failed);
}

TEST_F(SimScreenCaptureTest, CaptureGivesTheRequestedSizeOrFails) {
    sim.settings.screenRecording = true;
    sim.capture().captureLatency = 0.05;
    sim.capture().failing = {away};
    std::optional<Image> image;
    bool awayFailed = false;
    capture.captureImage(
        shown,
        {.width = 400, .height = 300, .showsCursor = false, .ignoreShadowsSingleWindow = true},
        [&](auto i) { image = i; });
    // Both captures start at the same simulated time and run side by side, so both are answered at
    // 0.05 and not one after the other.
    capture.captureImage(away, {.width = 10, .height = 10}, [&](auto i) { awayFailed = !i; });
    sim.dispatch().runFor(0.04);
    EXPECT_FALSE(image);
    sim.dispatch().runFor(0.01);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 300);
    // The picture is filled from the window's id, which lets a test tell whose image it received.
    EXPECT_EQ(image->pixels->at(0), SimScreenCapture::colourOf(shown));
    EXPECT_TRUE(awayFailed);
    ASSERT_EQ(sim.capture().requests.size(), 2u);
    EXPECT_FALSE(sim.capture().requests[0].configuration.showsCursor);
    EXPECT_TRUE(sim.capture().requests[0].configuration.ignoreShadowsSingleWindow);

    // A window that closed while the capture ran.
    bool goneFailed = false;
    capture.captureImage(shown, {.width = 4, .height = 4}, [&](auto i) { goneFailed = !i; });
    // The window closes before the dispatcher runs, so the capture was accepted for a window that
    // is gone when it is due.
    sim.close(shown);
    sim.dispatch().runUntilIdle();
    EXPECT_TRUE(goneFailed);
}

}  // namespace
}  // namespace pennik
