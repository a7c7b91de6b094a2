/*
 * Checks how the accessibility trust is followed on a simulated desktop whose clock the tests move
 * by hand. The state is polled every 1.5 seconds while trust is missing and every 30 while it is
 * there, and a notification brings a check 0.3 seconds later. The fixture records each reported
 * change with its virtual time and reads the polling rate off the live timers. The last tests
 * cover the settings panes and the addresses that open them.
 */
#include <gtest/gtest.h>

#include "app/Permission.h"
#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

// The order of the members matters: platform and log are made from sim, and permission from both,
// so sim must be declared first and is destroyed last.
class PermissionTest : public ::testing::Test {
  protected:
    SimDesktop sim;
    Platform platform = sim.platform();
    AppLog log{sim.log()};
    Permission permission{platform, log};
    std::vector<std::pair<double, bool>> changes;  // virtual time, new state

    void start(bool trusted) {
        // Trust is set before monitoring starts, because the state found then is the baseline and
        // is not reported as a change.
        sim.settings.trusted = trusted;
        permission.onChange = [this](bool t) { changes.emplace_back(sim.dispatch().now(), t); };
        permission.startMonitoring();
    }
    // Lists every active timer, so comparing with a one-element list also proves that no second
    // timer is left running.
    std::vector<std::pair<double, double>> timers() {
        std::vector<std::pair<double, double>> out;
        for (auto& t : sim.dispatch().activeTimers()) out.emplace_back(t.interval, t.tolerance);
        return out;
    }
    static constexpr const char* kLine = "accessibility trusted → ";
};

TEST_F(PermissionTest, GrantWithoutNotificationIsSeenByTheFastPollThenPollingSlows) {
    start(false);
    EXPECT_EQ(timers(), (std::vector<std::pair<double, double>>{{1.5, 0.3}}));
    const double t0 = sim.dispatch().now();
    // Trust turns at 0.2 seconds with nothing posted, so the poll due at 1.5 is the first to see
    // it.
    sim.changeTrust(true, 0.2, /*notify=*/false);
    sim.dispatch().runFor(3);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].second);
    EXPECT_LE(changes[0].first - t0, 1.5);
    EXPECT_EQ(sim.log().count(std::string(kLine) + "true"), 1u);
    EXPECT_EQ(timers(), (std::vector<std::pair<double, double>>{{30, 5}}));
}

TEST_F(PermissionTest, NotificationIsCheckedAfterThreeTenthsOfASecond) {
    start(true);
    const double t0 = sim.dispatch().now();
    sim.changeTrust(false, 1.0);  // with the notification
    // The change comes at 1.0 and its check at 1.3, so the runs stop at 1.29 and 1.31, just either
    // side. The 30-second poll is too far off to be what noticed it.
    sim.dispatch().runFor(1.29);
    EXPECT_TRUE(changes.empty());
    sim.dispatch().runFor(0.02);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0].first - t0, 1.3, 1e-9);
    EXPECT_FALSE(changes[0].second);
    EXPECT_EQ(sim.log().count(std::string(kLine) + "false"), 1u);
    EXPECT_EQ(timers(), (std::vector<std::pair<double, double>>{{1.5, 0.3}}));
    // The fast poll that follows finds nothing new.
    sim.dispatch().runFor(5);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(PermissionTest, WithdrawalWithoutNotificationWaitsForTheSlowPoll) {
    start(true);
    sim.changeTrust(false, 1, /*notify=*/false);
    // Trust is gone from 1 second on, but the runs stop at 29.9 and 30.1, either side of the first
    // slow poll.
    sim.dispatch().runFor(29.9);
    EXPECT_TRUE(changes.empty());
    sim.dispatch().runFor(0.2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].second);
}

TEST_F(PermissionTest, NotificationWithoutChangeDoesNothing) {
    start(true);
    sim.notifications().post(kTrustChangedNotification);
    // Long enough for the check 0.3 seconds after the notification to run and find the same state.
    sim.dispatch().runFor(1);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(sim.log().texts().empty());
    EXPECT_EQ(timers(), (std::vector<std::pair<double, double>>{{30, 5}}));
}

TEST_F(PermissionTest, StartingTwiceKeepsOneObserverAndOneTimer) {
    start(false);
    permission.startMonitoring();
    EXPECT_EQ(sim.notifications().observers(kTrustChangedNotification), 1u);
    EXPECT_EQ(timers().size(), 1u);
    sim.changeTrust(true);
    sim.dispatch().runFor(2);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(PermissionTest, OpenersPromptWhenNeededAndOpenTheirPane) {
    const std::string pane = "x-apple.systempreferences:com.apple.preference.security?";
    sim.settings.trusted = true;
    permission.openSettings();
    EXPECT_EQ(sim.count(SimRequest::Kind::trustPrompt), 0u);
    sim.settings.trusted = false;
    permission.openSettings();
    EXPECT_EQ(sim.count(SimRequest::Kind::trustPrompt), 1u);
    permission.openCaptureSettings();
    EXPECT_EQ(sim.count(SimRequest::Kind::screenAccess), 1u);
    auto opened = sim.requests(SimRequest::Kind::openURL);
    // The accessibility pane opens both times, trusted or not; only the prompt depends on trust.
    // With the capture pane that makes three addresses.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].text, pane + "Privacy_Accessibility");
    EXPECT_EQ(opened[1].text, pane + "Privacy_Accessibility");
    EXPECT_EQ(opened[2].text, pane + "Privacy_ScreenCapture");
}

TEST_F(PermissionTest, AnAnchorThatCannotBePartOfAnAddressGivesNone) {
    // The anchor goes in after the question mark of the address, so a character with a meaning
    // there could change what is opened: a&open=x would add a second parameter. Empty, spaced and
    // non-ASCII anchors are refused too.
    for (const char* bad : {"", "Privacy Accessibility", "a?b", "a&open=x", "a#b", "a/b", "한글"})
        EXPECT_FALSE(Permission::settingsAddress(bad)) << bad;
    EXPECT_TRUE(Permission::settingsAddress("Privacy_ScreenCapture"));
}

}  // namespace
}  // namespace pennik
