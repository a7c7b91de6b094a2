#include "tests/app/ShellFixture.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

class SettingsWindowTest : public ShellTest {
  protected:
    void SetUp() override {
        sim.defaults().set(Prefs::kDidFirstLaunch, Value(true));
        launch();  // trusted, not the first launch: no window yet
    }
    bool ownWindowListed() {
        for (const WindowItem& item :
             macStore(program->desktop()).snapshot(std::nullopt, false).items)
            if (item.pid == SimDesktop::kSelfPid) return true;
        return false;
    }
};

TEST_F(SettingsWindowTest, OneWindowAndOneTimerAfterTwoShows) {
    EXPECT_FALSE(settings().hasWindow());
    settings().show();
    settings().show();
    EXPECT_EQ(views.size(), 1u);
    EXPECT_EQ(pollTimers(), 1);
    EXPECT_EQ(view().fronts, 2);

    // Brought back from the Dock when minimised.
    view().miniaturized = true;
    settings().show();
    EXPECT_EQ(view().deminiaturized, 1);
    EXPECT_FALSE(view().miniaturized);
    EXPECT_EQ(views.size(), 1u);
}

TEST_F(SettingsWindowTest, RegularWhileOpenAccessoryAfterAndPollingOnlyThen) {
    settings().show();
    EXPECT_EQ(sim.self().policy, ActivationPolicy::regular);
    EXPECT_EQ(sim.frontmost(), &sim.self());
    EXPECT_EQ(sim.application().activations(), 1);
    EXPECT_TRUE(model().polling());

    view().close();
    EXPECT_EQ(sim.self().policy, ActivationPolicy::accessory);
    EXPECT_EQ(pollTimers(), 0);
    EXPECT_EQ(sim.application().policies(),
              (std::vector<ActivationPolicy>{ActivationPolicy::accessory, ActivationPolicy::regular,
                                             ActivationPolicy::accessory}));
    // Closed, the model hears of a rival only when the window opens again.
    rival("com.manytricks.Witch", "Witch");
    run(5);
    EXPECT_TRUE(model().others().empty());
    settings().show();
    EXPECT_EQ(model().others(), std::vector<std::string>{"Witch"});
}

TEST_F(SettingsWindowTest, PlacedAboveTheMiddleOfTheMainScreenAndShortenedWhenItMustBe) {
    // Content 680 + a 28 title bar = 708 high.
    struct Case {
        SimDisplaySpec display;
        Rect expected;  // toolkit coordinates, y up
    };
    const Case cases[] = {
        // Visible frame 0, 0, 1440 × 875: full height.
        {{.bounds = {0, 0, 1440, 900}}, {460, (875 - 708) * 0.6, 520, 708}},
        // A Dock of 70: the visible frame starts at 70 and is 805 high.
        {{.bounds = {0, 0, 1440, 900}, .dock = 70}, {460, 70 + (805 - 708) * 0.6, 520, 708}},
        // 1280 × 720: 695 visible, the window 655 high and its content scrolls.
        {{.bounds = {0, 0, 1280, 720}}, {380, 40 * 0.6, 520, 655}},
    };
    for (const Case& c : cases) {
        SimDesktop desktop;
        desktop.removeDisplay(1);
        desktop.addDisplay(c.display);
        desktop.defaults().set(Prefs::kDidFirstLaunch, Value(true));
        RecordingStatusItem tray;
        Program p(desktop.platform(), panel, MacDesktop::maker(desktop.platform()));
        SimSettingsView* made = nullptr;
        AppDelegate d(p, tray, [&](SettingsWindow& w) {
            auto v = std::make_unique<SimSettingsView>(desktop, w);
            made = v.get();
            return v;
        });
        d.settingsWindow().show();
        ASSERT_TRUE(made);
        const Rect f = made->frame();
        EXPECT_DOUBLE_EQ(f.minX(), c.expected.minX());
        EXPECT_DOUBLE_EQ(f.minY(), c.expected.minY());
        EXPECT_DOUBLE_EQ(f.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(f.height(), c.expected.height());
        p.tap.stop();
        desktop.dispatch().drain();
    }
}

TEST_F(SettingsWindowTest, NoMainScreenLeavesTheFrameAlone) {
    sim.setMainDisplay(std::nullopt);
    settings().show();
    EXPECT_EQ(view().frame().origin.y, 0);
    EXPECT_EQ(view().frame().height(), 708);
}

TEST_F(SettingsWindowTest, TheProgramsOwnWindowIsRescannedAtShowAndAfterClose) {
    settings().show();
    settle();
    EXPECT_TRUE(ownWindowListed());
    view().close();
    run(0.09);
    EXPECT_TRUE(ownWindowListed());
    run(0.02);
    settle();
    EXPECT_FALSE(ownWindowListed());
    // Again at the next show, with the window made the first time.
    settings().show();
    settle();
    EXPECT_TRUE(ownWindowListed());
}

TEST_F(SettingsWindowTest, APermissionGrantedWhileOpenShowsWithinAPoll) {
    sim.settings.trusted = false;
    settings().show();
    EXPECT_FALSE(model().trusted());
    // The notification is lost; the model's own poll sees it.
    sim.changeTrust(true, 0.1, /*notify=*/false);
    run(1.5);
    EXPECT_TRUE(model().trusted());
}

}  // namespace
}  // namespace pennik

namespace pennik {
namespace {

TEST_F(ShellTest, ClosedTheModelHearsOfTrustOnlyFromThePermissionMonitor) {
    sim.settings.trusted = false;
    launch();
    view().close();
    ASSERT_EQ(pollTimers(), 0);
    sim.changeTrust(true, 0.1, /*notify=*/false);
    run(1.6);
    EXPECT_EQ(pollTimers(), 0);
    EXPECT_TRUE(model().trusted());
    EXPECT_TRUE(program->tap.running());
}

}  // namespace
}  // namespace pennik
