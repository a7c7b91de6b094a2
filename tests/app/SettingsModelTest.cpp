#include <gtest/gtest.h>

#include "app/SettingsModel.h"
#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

class SettingsModelTest : public ::testing::Test {
  protected:
    SimDesktop sim;
    Platform platform = sim.platform();
    Prefs prefs{sim.defaults()};
    AppLog log{sim.log()};
    std::unique_ptr<SettingsModel> model;
    int changes = 0;    // onChange
    int publishes = 0;  // observers

    void make() {
        model = std::make_unique<SettingsModel>(platform, prefs, log);
        model->onChange = [this] { ++changes; };
        model->observe([this] { ++publishes; });
    }
    void SetUp() override { make(); }
};

TEST_F(SettingsModelTest, StartsFromWhatTheSystemAndTheStoreSay) {
    sim.settings.trusted = false;
    sim.settings.screenRecording = true;
    sim.defaults().set("hold", Value("option"));
    sim.defaults().set("numbers", Value(false));
    sim.loginItems().setStatus(LoginItemStatus::enabled);
    make();
    EXPECT_FALSE(model->trusted());
    EXPECT_TRUE(model->canCapture());
    EXPECT_EQ(model->hold(), HoldKey::option);
    EXPECT_FALSE(model->isOn(Prefs::Switch::numbers));
    EXPECT_TRUE(model->isOn(Prefs::Switch::sameApp));
    EXPECT_FALSE(model->isOn(Prefs::Switch::thisScreenOnly));  // off until asked for
    EXPECT_EQ(model->switches().size(), Prefs::allSwitches.size());
    EXPECT_TRUE(model->launchAtLogin());
    EXPECT_TRUE(model->others().empty());  // filled by the first refresh
}

TEST_F(SettingsModelTest, RefreshPublishesOnlyChangesAndCallsBackOnlyForTrust) {
    model->refresh();
    EXPECT_EQ(publishes, 0);
    EXPECT_EQ(changes, 0);

    sim.settings.screenRecording = true;
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.Witch"});
    model->refresh();
    EXPECT_EQ(publishes, 2);
    EXPECT_EQ(changes, 0);  // neither is the program's to apply

    sim.settings.trusted = false;
    model->refresh();
    model->refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(publishes, 3);
    sim.settings.trusted = true;
    model->refresh();
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsModelTest, RivalsInRunningOrderOnePerCopy) {
    EXPECT_TRUE(SettingsModel::runningRivals(platform.apps).empty());
    sim.launch({.name = "Contexts", .bundleId = "com.contextsformac.Contexts"});
    sim.launch({.name = "Mail", .bundleId = "com.apple.mail"});
    sim.launch({.name = "AltTab", .bundleId = "com.lwouis.alt-tab-macos"});
    sim.launch({.name = "Contexts", .bundleId = "com.contextsformac.Contexts"});
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.witch"});  // not the same identifier
    sim.launch({.name = "NoId"});
    EXPECT_EQ(SettingsModel::runningRivals(platform.apps),
              (std::vector<std::string>{"Contexts", "AltTab", "Contexts"}));
    model->refresh();
    EXPECT_EQ(model->others(), (std::vector<std::string>{"Contexts", "AltTab", "Contexts"}));
}

TEST_F(SettingsModelTest, SiblingIsKnownByItsExactExecutableName) {
    struct Case {
        std::optional<std::string> executable;
        bool sibling;
    };
    const Case cases[] = {
        {"/Applications/Tarvik.app/Contents/MacOS/Tarvik", true},
        {"/Applications/Q.app/Contents/MacOS/Quillmark", true},
        {"/Applications/Tarvik.app/Contents/MacOS/tarvik", false},
        {"/Applications/Tarvik.app/Contents/MacOS/TarvikHelper", false},
        {"Tarvik", true},
    };
    for (const Case& c : cases) {
        SimDesktop desktop;
        SimApp& app = desktop.launch({.name = "X", .executable = c.executable});
        EXPECT_EQ(SettingsModel::siblingRunning(desktop.platform().apps), c.sibling)
            << *c.executable;
        app.executable.reset();  // an application without one never matches
        EXPECT_FALSE(SettingsModel::siblingRunning(desktop.platform().apps));
    }
}

TEST_F(SettingsModelTest, PollingRunsOneTimerUntilStopped) {
    model->startPolling();
    model->startPolling();
    EXPECT_EQ(sim.dispatch().activeTimers().size(), 1u);
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.Witch"});
    sim.dispatch().runFor(1.5);
    EXPECT_EQ(model->others(), std::vector<std::string>{"Witch"});
    model->stopPolling();
    EXPECT_FALSE(model->polling());
    EXPECT_TRUE(sim.dispatch().activeTimers().empty());
    sim.settings.screenRecording = true;
    sim.dispatch().runFor(10);
    EXPECT_FALSE(model->canCapture());
}

TEST_F(SettingsModelTest, HoldKeyAndSwitchesAreStoredPublishedAndApplied) {
    model->setHold(HoldKey::option);
    EXPECT_EQ(*sim.defaults().object("hold")->asString(), "option");
    EXPECT_EQ(prefs.hold(), HoldKey::option);
    EXPECT_EQ(model->hold(), HoldKey::option);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(publishes, 1);

    model->setSwitch(Prefs::Switch::minimized, false);
    EXPECT_FALSE(prefs.isOn(Prefs::Switch::minimized));
    EXPECT_FALSE(model->isOn(Prefs::Switch::minimized));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(publishes, 2);
}

TEST_F(SettingsModelTest, LoginToggleShowsWhatTheSystemDid) {
    struct Case {
        SimLoginItems::Behaviour behaviour;
        bool shown;
        bool logged;
    };
    for (Case c : {Case{SimLoginItems::Behaviour::works, true, false},
                   Case{SimLoginItems::Behaviour::needsApproval, false, false},
                   Case{SimLoginItems::Behaviour::fails, false, true}}) {
        sim.log().clear();
        sim.loginItems().setStatus(LoginItemStatus::notRegistered);
        sim.loginItems().behaviour = c.behaviour;
        make();
        model->setLaunchAtLogin(true);
        EXPECT_EQ(model->launchAtLogin(), c.shown);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(sim.log().count("login item: " + sim.loginItems().failure), c.logged ? 1u : 0u);
    }
    sim.loginItems().behaviour = SimLoginItems::Behaviour::works;
    model->setLaunchAtLogin(true);
    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_EQ(sim.loginItems().status(), LoginItemStatus::notRegistered);
}

}  // namespace
}  // namespace pennik
