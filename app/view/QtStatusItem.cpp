#include "app/view/QtStatusItem.h"

#include <QAction>
#include <QGuiApplication>
#include <QPalette>

#include "app/view/StatusMarkIcon.h"
#include "app/view/Text.h"
#include "app/view/TrayColours.h"

namespace pennik {

QtStatusItem::QtStatusItem()
    : menu_(std::make_unique<QMenu>()), tray_(std::make_unique<QSystemTrayIcon>()) {}

QtStatusItem::~QtStatusItem() {
    tray_->hide();
}

bool QtStatusItem::install(std::function<std::vector<MenuItem>()> menuNeedsUpdate,
                           std::function<void(MenuAction)> perform) {
    menuNeedsUpdate_ = std::move(menuNeedsUpdate);
    perform_ = std::move(perform);
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuild(); });
    tray_->setContextMenu(menu_.get());
    // A left click opens the same menu, as a click on a menu-bar item does.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             menu_->popup(tray_->geometry().bottomLeft());
                     });
    tray_->setIcon(icon(false));
    tray_->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtStatusItem::update(const State& state) {
    tray_->setIcon(icon(state.warning));
    tray_->setToolTip(qt(state.toolTip));
}

QIcon QtStatusItem::icon(bool warning) {
    // The tray's own foreground where it names one (a dark bar names a light one), else the
    // toolkit's text colour, as a template image takes the menu bar's. Asked when drawn: the
    // program may start before the bar that shows it.
    return QIcon(new StatusMarkIcon(
        [] {
            return TrayColours::foreground().value_or(
                QGuiApplication::palette().color(QPalette::WindowText));
        },
        warning));
}

void QtStatusItem::rebuild() {
    menu_->clear();
    if (!menuNeedsUpdate_) return;
    for (const MenuItem& item : menuNeedsUpdate_()) {
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(qt(item.title));
        if (!item.keyEquivalent.empty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + qt(item.keyEquivalent)));
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        const MenuAction chosen = item.action;
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, chosen] {
            if (perform_) perform_(chosen);
        });
    }
}

}  // namespace pennik
