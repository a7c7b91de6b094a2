/*
 * Joins the permission monitor, the settings window, the status item and the key tap, so that a
 * change in one reaches the others. Trust changes and settings changes both end in apply(), which
 * starts or stops the tap by the current trust and then refreshes the icon. The menu is rebuilt
 * from live state by menuNeedsUpdate(), and the item chosen comes back through perform().
 * applicationDidFinishLaunching() does most of the wiring and has to run before the icon can be
 * updated, because updateIcon() waits for installed_.
 */
#include "app/AppDelegate.h"

namespace pennik {

// settingsWindow_ is handed permission_, so the class must go on declaring permission_ first:
// members are built in the order of their declaration, whatever the order of this list.
AppDelegate::AppDelegate(Program& program, StatusItem& statusItem,
                         SettingsWindow::ViewFactory makeWindow)
    : program_(program),
      statusItem_(statusItem),
      info_(program.platform.bundle),
      permission_(program.platform, program.log),
      settingsWindow_(program.platform, program.prefs, program.log, program.desktop(), permission_,
                      std::move(makeWindow)) {
    program_.platform.application.setOnReopen(
        lifetime_.guard([this] { applicationShouldHandleReopen(); }));
}

void AppDelegate::applicationDidFinishLaunching() {
    installMainMenu();
    // The status item is the caller's and outlives this delegate's event loop.
    // Without a tray the item is still kept current, for a tray that starts
    // later; the settings window stays reachable by launching the program again.
    if (!statusItem_.install([this] { return menuNeedsUpdate(); },
                             [this](MenuAction a) { perform(a); }))
        program_.log.notice("no system tray: the status item is not shown");
    // Set even when install() failed, and before apply(), whose updateIcon() would otherwise
    // return at once.
    installed_ = true;
    // Comes before apply() can start the tap: the order is that of Program::launch(), switcher,
    // tap, desktop.
    program_.switcher.start();
    program_.desktop().showSettingsWindow = lifetime_.guard([this] { settingsWindow_.show(); });
    permission_.onChange = lifetime_.guard([this](bool) {
        apply();
        settingsWindow_.model().refresh();
    });
    permission_.startMonitoring();
    settingsWindow_.model().onChange = lifetime_.guard([this] { apply(); });
    // A chord taken or lost while running: the banner and the icon follow at once.
    program_.tap.onChordsChanged = lifetime_.guard([this] {
        settingsWindow_.model().refreshChords();
        updateIcon();
    });
    // The monitor calls onChange only for a change, so the trust found at launch has to be applied
    // here once.
    apply();
    // The status menu offers the one action before the settings window ever opens.
    settingsWindow_.model().readWindowManager();

    Defaults& defaults = program_.platform.defaults;
    // This sequence leaves the window closed only for a trusted process that has launched before.
    // Trust missing on a later start shows it again, though the flag is already set.
    if (program_.platform.trust.isProcessTrusted() && defaults.boolForKey(Prefs::kDidFirstLaunch))
        return;
    defaults.set(Prefs::kDidFirstLaunch, Value(true));
    settingsWindow_.show();
}

// Called again after settings changes, so start() and stop() here can meet a part that is already
// running or stopped. Trust is read afresh each time instead of being passed in.
void AppDelegate::apply() {
    const Platform& platform = program_.platform;
    if (platform.trust.isProcessTrusted()) {
        program_.tap.start();
        program_.desktop().start();
        // Registers the login item at most once, and only from the install folder. Started from
        // elsewhere, the flag stays unset, so a later start from /Applications/ still registers.
        if (!platform.defaults.boolForKey(Prefs::kDidRegisterLogin) &&
            platform.bundle.bundlePath().starts_with(kInstallFolder)) {
            // Set first: a failed registration is not tried again.
            platform.defaults.set(Prefs::kDidRegisterLogin, Value(true));
            platform.loginItems.registerItem();
        }
    } else {
        // The tap goes first, as in Program::shutdown(), so that no key command opens the list
        // again after it closes.
        program_.tap.stop();
        program_.switcher.dismiss();
    }
    updateIcon();
}

void AppDelegate::updateIcon() {
    if (!installed_) return;
    // Also when the tap runs but has no chord that opens a list: nothing would switch.
    const bool trusted = program_.platform.trust.isProcessTrusted();
    statusItem_.update({.warning = !trusted || !program_.tap.ready(), .toolTip = info_.name()});
}

std::vector<MenuItem> AppDelegate::menuNeedsUpdate() {
    updateIcon();
    const auto rivals = SettingsModel::runningRivals(program_.platform.apps);
    std::vector<MenuItem> items;
    if (!program_.platform.trust.isProcessTrusted())
        items.push_back({.title = "⚠︎ 손쉬운 사용 권한 켜기…",
                         .action = MenuAction::openPermission});
    if (!rivals.empty()) {
        std::string names;
        for (const auto& name : rivals) names += (names.empty() ? "" : ", ") + name;
        items.push_back(
            {.title = "⚠︎ " + names + "도 켜져 있습니다…", .action = MenuAction::openSettings});
    }
    const DesktopWords& words = program_.platform.words;
    // The window manager's hold on the chords, and the one action that ends it.
    const SettingsModel& model = settingsWindow_.model();
    const WindowManagerChords& wm = model.windowManager();
    const std::string manager =
        wm.windowManager.empty() ? "창 관리자" : "창 관리자(" + wm.windowManager + ")";
    // Giving back wins over taking, so at most one of the two items appears. While the model is
    // busy the item stays in the menu with the action none, and perform() ignores it.
    if (wm.freedByUs) {
        items.push_back(
            {.title = manager + "에 단축키 돌려주기",
             .action = model.windowManagerBusy() ? MenuAction::none : MenuAction::giveBackChords});
    } else if (wm.canFree && !wm.bound.empty()) {
        items.push_back(
            {.title = "⚠︎ " + info_.name() + "이 " +
                      words.chord({sign(program_.prefs.hold(), words), "Tab"}) + "을 쓰게 하기",
             .action = model.windowManagerBusy() ? MenuAction::none : MenuAction::takeChords});
    }
    if (!items.empty()) items.push_back(MenuItem::divider());
    items.push_back(
        {.title = "창 바꾸기: " + words.chord({sign(program_.prefs.hold(), words), "Tab"}),
         .action = MenuAction::openSettings});
    items.push_back(MenuItem::divider());
    items.push_back(
        {.title = "설정 열기…", .keyEquivalent = ",", .action = MenuAction::openSettings});
    items.push_back({.title = "로그인할 때 자동 실행",
                     .checked = program_.platform.loginItems.status() == LoginItemStatus::enabled,
                     .action = MenuAction::toggleLogin});
    items.push_back(MenuItem::divider());
    items.push_back(
        {.title = info_.name() + " 종료", .keyEquivalent = "q", .action = MenuAction::quit});
    return items;
}

void AppDelegate::perform(MenuAction action) {
    switch (action) {
        case MenuAction::openPermission:
            openPermission();
            break;
        case MenuAction::openSettings:
            openSettings();
            break;
        case MenuAction::toggleLogin:
            toggleLogin();
            break;
        case MenuAction::quit:
            quit();
            break;
        case MenuAction::takeChords:
            settingsWindow_.model().takeChords();
            break;
        case MenuAction::giveBackChords:
            settingsWindow_.model().giveBackChords();
            break;
        case MenuAction::none:
        case MenuAction::closeWindow:
        case MenuAction::minimizeWindow:
            break;  // the window's own
    }
}

void AppDelegate::openPermission() {
    permission_.openSettings();
    settingsWindow_.show();
}

void AppDelegate::openSettings() {
    settingsWindow_.show();
}

void AppDelegate::toggleLogin() {
    // Read at the click, not taken from the check mark drawn earlier. Any status but enabled
    // counts as off, so toggling then asks for on.
    const bool enabled = program_.platform.loginItems.status() == LoginItemStatus::enabled;
    settingsWindow_.model().setLaunchAtLogin(!enabled);
}

void AppDelegate::quit() {
    program_.platform.application.terminate();
}

bool AppDelegate::applicationShouldHandleReopen() {
    settingsWindow_.show();
    return false;
}

std::vector<MenuBarMenu> AppDelegate::mainMenu(const std::string& name) {
    return {
        {name, {{.title = name + " 종료", .keyEquivalent = "q", .action = MenuAction::quit}}},
        {"파일", {{.title = "창 닫기", .keyEquivalent = "w", .action = MenuAction::closeWindow}}},
        {"윈도우",
         {{.title = "최소화", .keyEquivalent = "m", .action = MenuAction::minimizeWindow}}},
    };
}

void AppDelegate::installMainMenu() {
    // Runs first in the launch sequence, before that sequence can show the window.
    settingsWindow_.mainMenu = mainMenu(info_.name());
}

}  // namespace pennik
