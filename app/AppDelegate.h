#pragma once

#include <string>
#include <vector>

#include "app/MenuItem.h"
#include "app/Permission.h"
#include "app/Program.h"
#include "app/SettingsWindow.h"
#include "app/StatusItem.h"
#include "platform/Lifetime.h"
#include "settings/AppInfo.h"

namespace pennik {

// Wires the shell around the program: the status item and its menu, the
// permission monitor, the settings window, the login item, and apply(),
// which follows the Accessibility permission and every settings change.
// Main thread only.
class AppDelegate {
  public:
    static constexpr std::string_view kInstallFolder = "/Applications/";

    AppDelegate(Program& program, StatusItem& statusItem, SettingsWindow::ViewFactory makeWindow);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence, once the event loop runs.
    void applicationDidFinishLaunching();
    // The program was launched again while it runs.
    bool applicationShouldHandleReopen();
    // The status menu, built afresh each time it opens.
    std::vector<MenuItem> menuNeedsUpdate();
    void perform(MenuAction action);

    // Menu actions.
    void openPermission();
    void openSettings();
    void toggleLogin();
    void quit();

    Permission& permission() { return permission_; }
    SettingsWindow& settingsWindow() { return settingsWindow_; }

    // The main menu: the program's quit, the window's close and minimise.
    static std::vector<MenuBarMenu> mainMenu(const std::string& name);

  private:
    void apply();
    void updateIcon();
    void installMainMenu();

    Program& program_;
    StatusItem& statusItem_;
    AppInfo info_;
    Permission permission_;
    SettingsWindow settingsWindow_;
    bool installed_ = false;  // the status item exists
    Lifetime lifetime_;
};

}  // namespace pennik
