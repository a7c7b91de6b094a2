#pragma once

#include <QMainWindow>
#include <optional>

#include "app/SettingsWindow.h"
#include "app/view/SettingsView.h"

namespace pennik {

// The settings window: titled, closable and minimisable, not resizable, with
// the main menu above the 520 × 680 content.
class QtSettingsWindow : public QMainWindow, public SettingsWindow::View {
  public:
    explicit QtSettingsWindow(SettingsWindow& controller);

    // SettingsWindow::View, in the toolkit's screen coordinates (y up).
    Rect frame() override;
    void setFrame(const Rect& frame) override;
    bool isMiniaturized() override { return isMinimized(); }
    void deminiaturize() override { showNormal(); }
    void makeKeyAndOrderFront() override;
    void orderFrontRegardless() override { raise(); }

    SettingsView& view() { return *view_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The window's frame above its client area; guessed from the style until
    // the window manager has framed it.
    int titleBarHeight() const;
    static double primaryHeight();
    void installMainMenu();

    SettingsWindow& controller_;
    SettingsView* view_;
    std::optional<Rect> requested_;  // the frame last asked for
    int usedTitleBar_ = 0;           // the title bar it was set with
};

}  // namespace pennik
