/*
 * Opens and closes the one settings window, and with it the model's polling and the program's
 * standing as a regular application. Closing keeps the view, so the next show only brings it back
 * to the front. Both schedule the rescan of the program's own windows for later instead of running
 * it inside the call.
 */
#include "app/SettingsWindow.h"

#include <algorithm>

namespace pennik {

SettingsWindow::SettingsWindow(const Platform& platform, const Prefs& prefs, AppLog& log,
                               Desktop& desktop, Permission& permission, ViewFactory makeView)
    : platform_(platform),
      info_(platform_.bundle),
      desktop_(desktop),
      permission_(permission),
      makeView_(std::move(makeView)),
      model_(platform_, prefs, log) {}

std::string SettingsWindow::title() const {
    return info_.name() + " 설정";
}

// Only the height shrinks. A 520 by 680 frame on a visible 1440 by 900 at the origin keeps its
// size and lands at x 460, y 132 (0.6 of the spare 220), a little above the middle as y points up.
Rect SettingsWindow::placement(const Rect& frame, const Rect& visible) {
    const double h = std::min(frame.height(), visible.height() - kScreenMargin);
    const double w = frame.width();
    return Rect(visible.midX() - w / 2, visible.minY() + (visible.height() - h) * 0.6, w, h);
}

void SettingsWindow::show() {
    if (!view_) {
        view_ = makeView_(*this);
        // Placed only when made, so a later show does not move the window; without a main screen
        // it keeps the frame it was built with.
        if (auto screen = platform_.screens.mainScreen())
            view_->setFrame(placement(view_->frame(), screen->visibleFrame));
    }
    model_.startPolling();
    platform_.application.setActivationPolicy(ActivationPolicy::regular);
    platform_.application.activate();
    if (view_->isMiniaturized()) view_->deminiaturize();
    view_->makeKeyAndOrderFront();
    view_->orderFrontRegardless();
    platform_.dispatch.async(lifetime_.guard([this] { rescanOwnWindows(); }));
}

void SettingsWindow::windowWillClose() {
    model_.stopPolling();
    platform_.application.setActivationPolicy(ActivationPolicy::accessory);
    platform_.dispatch.after(kRescanDelay, lifetime_.guard([this] { rescanOwnWindows(); }));
}

void SettingsWindow::rescanOwnWindows() {
    desktop_.rescanOwn();
}

}  // namespace pennik
