/*
 * Checks the model behind the settings, which reads the simulated system and the stored
 * preferences and passes on what changed. Observers hear of changes to what is shown, while
 * onChange is kept for what the program has to apply, such as trust, the hold key and the
 * switches; the fixture counts the two apart. The first tests cover refreshing, polling, rival
 * programs and the login item. The later ones add the window manager's own key bindings, which are
 * read, freed and given back in deferred work, so results show only after the simulated dispatch
 * has run.
 */
#include <gtest/gtest.h>

#include "app/SettingsModel.h"
#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

// The model is held by pointer so that a test can change the system or the store and build a new
// one over the same parts. Everything it refers to is declared before it and so outlives it.
class SettingsModelTest : public ::testing::Test {
  protected:
    SimDesktop sim;
    Platform platform = sim.platform();
    Prefs prefs{sim.defaults()};
    AppLog log{sim.log()};
    std::unique_ptr<SettingsModel> model;
    int changes = 0;    // onChange
    int publishes = 0;  // observers

    // The callbacks are attached after construction, so the starting state is not counted. Calling
    // this again replaces the model but leaves both counters as they are.
    void make() {
        model = std::make_unique<SettingsModel>(platform, prefs, log);
        model->onChange = [this] { ++changes; };
        model->observe([this] { ++publishes; });
    }
    void SetUp() override { make(); }
};

TEST_F(SettingsModelTest, StartsFromWhatTheSystemAndTheStoreSay) {
    // All of this has to be in place before make(), since the model built in SetUp has already
    // read the earlier state.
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
    // Nothing has changed since the model was built, so this refresh must stay silent.
    model->refresh();
    EXPECT_EQ(publishes, 0);
    EXPECT_EQ(changes, 0);

    sim.settings.screenRecording = true;
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.Witch"});
    model->refresh();
    // Observers are told once per changed value, not once per refresh: screen recording and the
    // list of rivals make two.
    EXPECT_EQ(publishes, 2);
    EXPECT_EQ(changes, 0);  // neither is the program's to apply

    sim.settings.trusted = false;
    model->refresh();
    // The second refresh finds the same trust, so changes stays at 1 and publishes goes only from
    // 2 to 3.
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
    // An application without an identifier must be passed over.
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
    // Only the last part of the path counts, whole and with its case: Q.app still matches through
    // Quillmark, while tarvik and TarvikHelper do not. A bare name without a slash matches as
    // well.
    const Case cases[] = {
        {"/Applications/Tarvik.app/Contents/MacOS/Tarvik", true},
        {"/Applications/Q.app/Contents/MacOS/Quillmark", true},
        {"/Applications/Tarvik.app/Contents/MacOS/tarvik", false},
        {"/Applications/Tarvik.app/Contents/MacOS/TarvikHelper", false},
        {"Tarvik", true},
    };
    for (const Case& c : cases) {
        // A new desktop for each row, so that a sibling launched by an earlier row is not still
        // running.
        SimDesktop desktop;
        SimApp& app = desktop.launch({.name = "X", .executable = c.executable});
        EXPECT_EQ(SettingsModel::siblingRunning(desktop.platform().apps), c.sibling)
            << *c.executable;
        // The reference is to the desktop's own record, so the next lookup sees the change.
        app.executable.reset();  // an application without one never matches
        EXPECT_FALSE(SettingsModel::siblingRunning(desktop.platform().apps));
    }
}

TEST_F(SettingsModelTest, PollingRunsOneTimerUntilStopped) {
    model->startPolling();
    model->startPolling();
    EXPECT_EQ(sim.dispatch().activeTimers().size(), 1u);
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.Witch"});
    // The rival was launched after polling began, so only a poll can have found it.
    sim.dispatch().runFor(1.5);
    EXPECT_EQ(model->others(), std::vector<std::string>{"Witch"});
    model->stopPolling();
    EXPECT_FALSE(model->polling());
    EXPECT_TRUE(sim.dispatch().activeTimers().empty());
    // A change made after the stop must stay unseen, however long the clock runs.
    sim.settings.screenRecording = true;
    sim.dispatch().runFor(10);
    EXPECT_FALSE(model->canCapture());
}

TEST_F(SettingsModelTest, HoldKeyAndSwitchesAreStoredPublishedAndApplied) {
    model->setHold(HoldKey::option);
    // The key is looked up in the store, the preferences and the model, since a value kept in only
    // one of them would be lost at the next start or shown wrongly now.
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
    // Asking for the login item is not the same as having it. When approval is pending the toggle
    // stays off and nothing is logged; when the call fails it stays off and the reason goes to the
    // log.
    for (Case c : {Case{SimLoginItems::Behaviour::works, true, false},
                   Case{SimLoginItems::Behaviour::needsApproval, false, false},
                   Case{SimLoginItems::Behaviour::fails, false, true}}) {
        sim.log().clear();
        // The status is reset and the model rebuilt, so each row begins with the toggle off.
        sim.loginItems().setStatus(LoginItemStatus::notRegistered);
        sim.loginItems().behaviour = c.behaviour;
        make();
        model->setLaunchAtLogin(true);
        EXPECT_EQ(model->launchAtLogin(), c.shown);
        // The system does the work here, so the program has nothing to apply and onChange stays
        // quiet.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(sim.log().count("login item: " + sim.loginItems().failure), c.logged ? 1u : 0u);
    }
    // The last row left the simulated call failing, so it is set to work again before the toggle
    // goes on and off.
    sim.loginItems().behaviour = SimLoginItems::Behaviour::works;
    model->setLaunchAtLogin(true);
    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_EQ(sim.loginItems().status(), LoginItemStatus::notRegistered);
}

}  // namespace
}  // namespace pennik

namespace pennik {
namespace {

// The window manager's own bindings of the chords, and the one action on them.
class WindowManagerChordsTest : public SettingsModelTest {
  protected:
    // Replaces the base SetUp: the window manager gets its bindings first, and only then is the
    // one model built.
    void SetUp() override {
        sim.windowManager().set({.name = "Openbox", .binds = {"Alt+Tab", "Alt+Shift+Tab"}});
        make();
    }
    // Returns a copy, so counters must be fetched again after each step; one kept from before
    // serves as the mark to compare with.
    SimWindowManagerKeys::State wm() { return sim.windowManager().state(); }
    // Lets the deferred work finish. Checks made before this call see the state from before the
    // read, take or give back.
    void settle() { sim.dispatch().runUntilIdle(5); }
};

TEST_F(WindowManagerChordsTest, ReadOffTheMainThreadAndShownWithTheRefusedChords) {
    // The tap was refused Alt+grave by another program; the window manager's grabs of
    // Alt+Tab sit beside the tap's own (as mutter's do), so only its configuration says.
    sim.keys().setRefused({"Alt+grave"});
    model->startPolling();
    EXPECT_TRUE(model->windowManager().windowManager.empty());  // not read on the spot
    settle();
    EXPECT_EQ(model->windowManager().windowManager, "Openbox");
    // The chords refused to the tap come first, then those the window manager has bound.
    EXPECT_EQ(model->conflicts(),
              (std::vector<std::string>{"Alt+grave", "Alt+Tab", "Alt+Shift+Tab"}));
    EXPECT_TRUE(model->windowManager().canFree);

    // Another hold key is other chords: read again.
    const int reads = wm().reads;
    model->setHold(HoldKey::option);
    settle();
    EXPECT_GT(wm().reads, reads);
    // Openbox binds only Alt chords here, so none of its bindings meets the new hold key.
    EXPECT_TRUE(model->windowManager().bound.empty());
    EXPECT_EQ(wm().onMainThread, 0);
}

TEST_F(WindowManagerChordsTest, AHeldStickyFormIsNoConflictWhileTheChordIsOurs) {
    // The tap holds Alt+Tab; the window manager keeps its Control+Alt+Tab.
    sim.keys().setTriggers(kFlagCommand, {48, 50});
    auto tap = sim.keys().createTap(~0ull, [](std::uint32_t, const KeyEvent&) { return true; });
    ASSERT_TRUE(tap);
    // Alt+Tab itself is held, so its two refused Control forms are left out of the conflicts.
    // Alt+grave is refused as a chord and stays in.
    sim.keys().setRefused({"Alt+Control+Tab", "Alt+Shift+Control+Tab", "Alt+grave"});
    // With no bindings of its own, the window manager adds nothing, and the list below comes from
    // the refusals alone.
    sim.windowManager().set({.name = "Openbox", .binds = {}});
    model->startPolling();
    settle();
    EXPECT_EQ(model->conflicts(), std::vector<std::string>{"Alt+grave"});
    // Without the chord itself, every refused form is the user's to know about.
    sim.keys().holdElsewhere(kFlagCommand, 48, {"Alt+Tab", "Alt+Control+Tab"});
    // The tap gives up Alt+Tab only when it tries its chords again; the assertion makes sure of
    // that before the conflicts are checked.
    sim.keys().retryChords();
    ASSERT_FALSE(sim.keys().holdsChord(48));
    // The lost chord is noticed by a poll, so one interval has to pass before the deferred work is
    // run.
    sim.dispatch().runFor(SettingsModel::kPollInterval);
    settle();
    EXPECT_EQ(model->conflicts(), (std::vector<std::string>{"Alt+Tab", "Alt+Control+Tab"}));
}

TEST_F(WindowManagerChordsTest, ANewRefusalReadsTheWindowManagerAgain) {
    model->startPolling();
    settle();
    const int reads = wm().reads;
    sim.dispatch().runFor(SettingsModel::kPollInterval * 3);
    EXPECT_EQ(wm().reads, reads);  // polling alone reads the cheap things only
    sim.keys().setRefused({"Alt+Tab"});
    sim.dispatch().runFor(SettingsModel::kPollInterval);
    settle();
    // Exactly one more: a new refusal brings a single read, not one for each later poll.
    EXPECT_EQ(wm().reads, reads + 1);
}

TEST_F(WindowManagerChordsTest, TakingFreesRetriesTheGrabsLogsAndGivesBackExactly) {
    model->startPolling();
    settle();
    model->takeChords();
    // The work has been queued but not run, so the model reports itself busy until settle().
    EXPECT_TRUE(model->windowManagerBusy());
    model->takeChords();  // a second click while the first runs does nothing
    settle();
    EXPECT_FALSE(model->windowManagerBusy());
    // Two clicks give one free, followed by one retry, since the tap must ask again for the chords
    // the window manager has let go.
    EXPECT_EQ(wm().frees, 1);
    EXPECT_EQ(sim.keys().retryCalls(), 1);
    EXPECT_TRUE(model->windowManager().freedByUs);
    EXPECT_TRUE(model->windowManager().bound.empty());
    EXPECT_TRUE(model->conflicts().empty());
    EXPECT_TRUE(model->windowManagerFailure().empty());
    const std::string changed = "Alt+Tab, Alt+Shift+Tab taken out of ~/.config/Openbox/rc";
    // The same text describes the change in the model and in the log line.
    EXPECT_EQ(model->windowManager().changed, changed);
    EXPECT_EQ(sim.log().count("window manager Openbox: freed the chords: " + changed), 1u);

    model->giveBackChords();
    settle();
    EXPECT_EQ(wm().givebacks, 1);
    EXPECT_EQ(sim.keys().retryCalls(), 1);  // nothing to take after a give back
    EXPECT_FALSE(model->windowManager().freedByUs);
    // Both chords are back in the order they had before the take.
    EXPECT_EQ(model->windowManager().bound, (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab"}));
    EXPECT_EQ(sim.log().count(
                  "window manager Openbox: gave the chords back: ~/.config/Openbox/rc restored"),
              1u);
    EXPECT_EQ(wm().onMainThread, 0);
}

TEST_F(WindowManagerChordsTest, AFailedTakeSaysWhyAndTakesNothing) {
    // The state is copied, changed and set back whole, so the bindings from SetUp stay and only
    // the outcome of freeing differs.
    auto s = wm();
    s.freeFails = true;
    sim.windowManager().set(s);
    model->startPolling();
    settle();
    model->takeChords();
    settle();
    EXPECT_EQ(model->windowManagerFailure(), "cannot write ~/.config/Openbox/rc");
    // Nothing was freed, so there is nothing for the tap to try again.
    EXPECT_EQ(sim.keys().retryCalls(), 0);
    EXPECT_FALSE(model->windowManager().freedByUs);
    // The bindings are still in place, so both chords go on being shown as conflicts beside the
    // reason for the failure.
    EXPECT_EQ(model->conflicts(), (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab"}));
    EXPECT_EQ(sim.log().count("window manager Openbox: could not free the chords: cannot write "
                              "~/.config/Openbox/rc"),
              1u);
}

}  // namespace
}  // namespace pennik
