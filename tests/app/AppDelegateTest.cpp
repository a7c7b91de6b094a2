#include <algorithm>

#include "tests/app/ShellFixture.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

TEST_F(ShellTest, FirstLaunchWithTrustOpensTheSettingsOnceOnly) {
    launch();
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(program->tap.running());
    EXPECT_EQ(statusItem.states.back(), (StatusItem::State{.warning = false, .toolTip = "펜닉"}));
    launch();
    EXPECT_TRUE(views.empty());
    launch();
    EXPECT_TRUE(views.empty());
}

TEST_F(ShellTest, EveryLaunchWithoutTrustOpensTheSettingsAndWarns) {
    sim.settings.trusted = false;
    for (int run = 0; run < 2; ++run) {
        launch();
        EXPECT_TRUE(windowShown()) << run;
        EXPECT_FALSE(program->tap.running());
        EXPECT_TRUE(statusItem.states.back().warning);
        ASSERT_FALSE(statusItem.open().empty());
        EXPECT_EQ(statusItem.open().front(),
                  (MenuItem{.title = "⚠︎ 손쉬운 사용 권한 켜기…",
                            .action = MenuAction::openPermission}));
    }
}

// A tap that runs with no chord that opens a list would switch nothing: the
// icon warns until a retry takes one, and the settings hear of it at once.
TEST_F(ShellTest, TheIconWarnsWhileNoChordOpensAListAndStopsOnceOneIsTaken) {
    sim.keys().holdElsewhere(kFlagCommand, KeyTap::kTab, {"Alt+Tab"});
    sim.keys().holdElsewhere(kFlagCommand, KeyTap::kGrave, {"Alt+grave"});
    launch();
    EXPECT_TRUE(program->tap.running());
    EXPECT_TRUE(statusItem.states.back().warning);
    EXPECT_EQ(model().refusedChords(), (std::vector<std::string>{"Alt+Tab", "Alt+grave"}));

    sim.keys().letGo(kFlagCommand, KeyTap::kGrave);
    sim.keys().retryChords();
    settle();
    EXPECT_FALSE(statusItem.states.back().warning);
    EXPECT_EQ(model().refusedChords(), (std::vector<std::string>{"Alt+Tab"}));
}

TEST_F(ShellTest, TheMenuInOrderWithItsKeysAndActions) {
    sim.loginItems().setStatus(LoginItemStatus::enabled);
    launch();
    const std::vector<MenuItem> expected{
        {.title = "창 바꾸기: ⌘Tab", .action = MenuAction::openSettings},
        MenuItem::divider(),
        {.title = "설정 열기…", .keyEquivalent = ",", .action = MenuAction::openSettings},
        {.title = "로그인할 때 자동 실행", .checked = true, .action = MenuAction::toggleLogin},
        MenuItem::divider(),
        {.title = "펜닉 종료", .keyEquivalent = "q", .action = MenuAction::quit},
    };
    EXPECT_EQ(statusItem.open(), expected);
    // Rebuilt at each opening: the hold key and the login item as they are now.
    model().setHold(HoldKey::option);
    sim.loginItems().setStatus(LoginItemStatus::requiresApproval);
    auto items = statusItem.open();
    EXPECT_EQ(items[0].title, "창 바꾸기: ⌥Tab");
    EXPECT_FALSE(items[3].checked);
}

TEST_F(ShellTest, TheMenuSaysTheHoldKeyInTheDesktopsWords) {
    struct Case {
        const DesktopWords& words;
        HoldKey hold;
        std::string title;
    };
    const Case cases[] = {
        {DesktopWords::mac(), HoldKey::command, "창 바꾸기: ⌘Tab"},
        {DesktopWords::mac(), HoldKey::option, "창 바꾸기: ⌥Tab"},
        {DesktopWords::pc(), HoldKey::command, "창 바꾸기: Alt+Tab"},
        {DesktopWords::pc(), HoldKey::option, "창 바꾸기: Super+Tab"},
    };
    // Every item the menu can have: no permission, a rival running.
    sim.settings.trusted = false;
    rival("com.lwouis.alt-tab-macos", "AltTab");
    for (const Case& c : cases) {
        sim.settings.words = c.words;
        launch();
        model().setHold(c.hold);
        const auto shown = titles();
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.title), shown.end()) << c.title;
        if (&c.words == &DesktopWords::mac()) continue;
        for (const std::string& title : shown)
            for (const char* mac : {"⌘", "⌥", "⌃", "맥"})
                EXPECT_EQ(title.find(mac), std::string::npos) << title;
    }
}

TEST_F(ShellTest, RunningRivalsAndAMissingPermissionLeadTheMenu) {
    sim.settings.trusted = false;
    rival("com.lwouis.alt-tab-macos", "AltTab");
    rival("com.manytricks.Witch", "Witch");
    launch();
    EXPECT_EQ(titles(), (std::vector<std::string>{"⚠︎ 손쉬운 사용 권한 켜기…",
                                                  "⚠︎ AltTab, Witch도 켜져 있습니다…",
                                                  "---", "창 바꾸기: ⌘Tab", "---", "설정 열기…",
                                                  "로그인할 때 자동 실행", "---", "펜닉 종료"}));
    EXPECT_EQ(statusItem.open()[1].action, MenuAction::openSettings);
}

TEST_F(ShellTest, TheLoginItemIsRegisteredOnceAndOnlyFromTheInstallFolder) {
    sim.bundle().setBundlePath("/Users/me/Downloads/Pennik.app");
    launch();
    EXPECT_EQ(sim.loginItems().registrations(), 0);
    sim.bundle().setBundlePath("/Applications/Pennik.app");
    sim.loginItems().behaviour = SimLoginItems::Behaviour::fails;
    launch();
    EXPECT_EQ(sim.loginItems().registrations(), 1);
    // apply() runs again on a settings change and at later launches: a failure is not retried.
    model().setSwitch(Prefs::Switch::numbers, false);
    launch();
    EXPECT_EQ(sim.loginItems().registrations(), 1);
    EXPECT_TRUE(sim.log().texts().empty());  // nothing is said of the failure
}

TEST_F(ShellTest, AnUntrustedLaunchRegistersOnlyOnceTrustArrives) {
    sim.settings.trusted = false;
    launch();
    EXPECT_EQ(sim.loginItems().registrations(), 0);
    sim.changeTrust(true, 0, /*notify=*/false);
    run(1.6);
    EXPECT_TRUE(program->tap.running());
    EXPECT_EQ(sim.loginItems().registrations(), 1);
    EXPECT_EQ(sim.loginItems().status(), LoginItemStatus::enabled);
    EXPECT_FALSE(statusItem.states.back().warning);
}

TEST_F(ShellTest, WithdrawnTrustRemovesTheTapAndClosesTheList) {
    SimApp& notes = sim.launch({.name = "메모"});
    sim.open(notes, {.title = "할 일"});
    sim.open(notes, {.title = "장보기"});
    launch();
    view().close();
    sim.keys().flagsChanged(kFlagCommand);
    sim.keys().keyDown(KeyTap::kTab);
    run(0.2);
    ASSERT_TRUE(program->switcher.isOpen());
    sim.changeTrust(false);
    run(0.31);
    EXPECT_FALSE(program->tap.running());
    EXPECT_FALSE(program->switcher.isOpen());
    EXPECT_TRUE(statusItem.states.back().warning);
    EXPECT_EQ(statusItem.open().front().action, MenuAction::openPermission);
    sim.keys().flagsChanged(0);
}

TEST_F(ShellTest, ASettingsChangeReloadsTheTap) {
    launch();
    EXPECT_EQ(program->tap.state().hold, kFlagCommand);
    model().setHold(HoldKey::option);
    EXPECT_EQ(program->tap.state().hold, kFlagAlternate);
}

TEST_F(ShellTest, LaunchingAgainOpensTheSettings) {
    launch();
    view().close();
    EXPECT_FALSE(windowShown());
    sim.application().reopen();
    settle();
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(views.size(), 1u);
}

TEST_F(ShellTest, MenuActions) {
    sim.defaults().set(Prefs::kDidRegisterLogin, Value(true));
    launch();
    view().close();
    statusItem.choose("설정 열기…");
    EXPECT_TRUE(windowShown());

    statusItem.choose("로그인할 때 자동 실행");
    EXPECT_EQ(sim.loginItems().status(), LoginItemStatus::enabled);
    EXPECT_TRUE(model().launchAtLogin());
    EXPECT_TRUE(statusItem.open()[3].checked);
    statusItem.choose("로그인할 때 자동 실행");
    EXPECT_EQ(sim.loginItems().status(), LoginItemStatus::notRegistered);

    sim.settings.trusted = false;
    view().close();
    statusItem.choose("⚠︎ 손쉬운 사용 권한 켜기…");
    EXPECT_EQ(sim.count(Kind::trustPrompt), 1u);
    EXPECT_EQ(sim.requests(Kind::openURL).back().text,
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    EXPECT_TRUE(windowShown());

    EXPECT_FALSE(sim.application().terminated());
    statusItem.choose("펜닉 종료");
    EXPECT_TRUE(sim.application().terminated());
}

TEST_F(ShellTest, WithoutATrayTheProgramSaysSoOnceAndKeepsWorking) {
    statusItem.hasTray = false;
    program = std::make_unique<Program>(sim.platform(), panel, MacDesktop::maker(sim.platform()));
    delegate = std::make_unique<AppDelegate>(*program, statusItem, [this](SettingsWindow& c) {
        auto v = std::make_unique<SimSettingsView>(sim, c);
        views.push_back(v.get());
        return v;
    });
    delegate->applicationDidFinishLaunching();
    settle();
    sim.changeTrust(false);
    sim.changeTrust(true, 1);
    run(3);
    EXPECT_EQ(sim.log().count("no system tray: the status item is not shown"), 1u);
    EXPECT_TRUE(statusItem.states.back().warning == false);
    EXPECT_TRUE(program->tap.running());
    EXPECT_TRUE(windowShown());
}

TEST_F(ShellTest, TheMainMenu) {
    sim.bundle().setInfoValue("CFBundleDisplayName", Value("Pennik"));
    launch();
    const auto& menus = settings().mainMenu;
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0],
              (MenuBarMenu{
                  "Pennik",
                  {{.title = "Pennik 종료", .keyEquivalent = "q", .action = MenuAction::quit}}}));
    EXPECT_EQ(
        menus[1],
        (MenuBarMenu{
            "파일",
            {{.title = "창 닫기", .keyEquivalent = "w", .action = MenuAction::closeWindow}}}));
    EXPECT_EQ(
        menus[2],
        (MenuBarMenu{
            "윈도우",
            {{.title = "최소화", .keyEquivalent = "m", .action = MenuAction::minimizeWindow}}}));
    EXPECT_EQ(settings().title(), "Pennik 설정");
}

TEST_F(ShellTest, TheMenuOffersTheOneActionWhileTheWindowManagerBindsTheChords) {
    sim.settings.words = DesktopWords::pc();
    sim.windowManager().set({.name = "Openbox", .binds = {"Alt+Tab", "Alt+Shift+Tab"}});
    launch();
    const MenuItem take{.title = "⚠︎ 펜닉이 Alt+Tab을 쓰게 하기",
                        .action = MenuAction::takeChords};
    const MenuItem back{.title = "창 관리자(Openbox)에 단축키 돌려주기",
                        .action = MenuAction::giveBackChords};
    ASSERT_FALSE(statusItem.open().empty());
    EXPECT_EQ(statusItem.open().front(), take);
    EXPECT_EQ(sim.windowManager().state().frees, 0);

    statusItem.choose(take.title);
    settle();
    EXPECT_EQ(sim.windowManager().state().frees, 1);
    EXPECT_EQ(sim.keys().retryCalls(), 1);
    EXPECT_EQ(statusItem.open().front(), back);

    statusItem.choose(back.title);
    settle();
    EXPECT_EQ(sim.windowManager().state().givebacks, 1);
    EXPECT_EQ(statusItem.open().front(), take);
}

}  // namespace
}  // namespace pennik
