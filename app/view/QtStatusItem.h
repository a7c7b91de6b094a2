#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

#include "app/StatusItem.h"

namespace pennik {

// The status item in the desktop's system tray: the mark as its icon, the
// tool tip, and a menu rebuilt from the delegate's items each time it opens.
class QtStatusItem : public StatusItem {
  public:
    QtStatusItem();
    ~QtStatusItem() override;

    bool install(std::function<std::vector<MenuItem>()> menuNeedsUpdate,
                 std::function<void(MenuAction)> perform) override;
    void update(const State& state) override;

    QMenu& menu() { return *menu_; }
    QSystemTrayIcon& tray() { return *tray_; }
    // Fills the menu from the items, as its opening does.
    void rebuild();

    // What the item shows for a state, in the tray's colour or the palette's text colour,
    // drawn at the size and pixel ratio the tray asks for.
    static QIcon icon(bool warning);

  private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::function<std::vector<MenuItem>()> menuNeedsUpdate_;
    std::function<void(MenuAction)> perform_;
};

}  // namespace pennik
