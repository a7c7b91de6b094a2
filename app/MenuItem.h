#pragma once

#include <string>
#include <vector>

namespace pennik {

// What choosing a menu item does.
enum class MenuAction {
    none,
    openPermission,
    openSettings,
    toggleLogin,
    quit,
    takeChords,      // free the chords the window manager holds, then grab them
    giveBackChords,  // give the window manager back what taking them changed
    closeWindow,     // the front window's close (performClose:)
    minimizeWindow,  // the front window's minimise (performMiniaturize:)
};

// One entry of a menu, as data: the toolkit side draws exactly this.
struct MenuItem {
    bool separator = false;
    std::string title = {};
    std::string keyEquivalent = {};  // with the platform's command modifier; empty: none
    bool checked = false;
    MenuAction action = MenuAction::none;

    static MenuItem divider() { return MenuItem{.separator = true}; }
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A top-level menu of the main menu: its title and its items.
struct MenuBarMenu {
    std::string title = {};
    std::vector<MenuItem> items = {};
    friend bool operator==(const MenuBarMenu&, const MenuBarMenu&) = default;
};

}  // namespace pennik
