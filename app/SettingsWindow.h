#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MenuItem.h"
#include "app/Permission.h"
#include "app/SettingsModel.h"
#include "core/Geometry.h"
#include "desktop/Desktop.h"
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "settings/AppInfo.h"

namespace pennik {

// The settings window's controller: one window, made on the first show and
// kept; the program is a regular application (Dock icon, menu bar) only
// while it is open, and the model polls only then. Main thread only.
class SettingsWindow {
  public:
    static constexpr double kContentWidth = 520;
    static constexpr double kContentHeight = 680;
    static constexpr double kScreenMargin = 40;  // left free of the visible frame's height
    static constexpr double kRescanDelay = 0.1;

    // The window itself, as the toolkit builds it. Frames are in the
    // toolkit's screen coordinates (origin bottom left, y up) and include the
    // title bar.
    class View {
      public:
        virtual ~View() = default;
        virtual Rect frame() = 0;
        virtual void setFrame(const Rect& frame) = 0;
        virtual bool isMiniaturized() = 0;
        virtual void deminiaturize() = 0;
        virtual void makeKeyAndOrderFront() = 0;
        virtual void orderFrontRegardless() = 0;
    };
    // Builds the window's view on this controller; its closing must call
    // windowWillClose().
    using ViewFactory = std::function<std::unique_ptr<View>(SettingsWindow&)>;

    SettingsWindow(const Platform& platform, const Prefs& prefs, AppLog& log, Desktop& desktop,
                   Permission& permission, ViewFactory makeView);
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    SettingsModel& model() { return model_; }
    // The display name + " 설정".
    std::string title() const;
    std::string displayName() const { return info_.name(); }

    void show();
    void windowWillClose();
    bool hasWindow() const { return view_ != nullptr; }

    // What the window's controls and its main menu do.
    void openAccessibilitySettings() { permission_.openSettings(); }
    void openCaptureSettings() { permission_.openCaptureSettings(); }
    void quit() { platform_.application.terminate(); }

    // The main menu, used while the window is in front; installed by the
    // application delegate at launch.
    std::vector<MenuBarMenu> mainMenu;

    // Where the window goes on a screen's visible frame.
    static Rect placement(const Rect& frame, const Rect& visible);

  private:
    void rescanOwnWindows();

    Platform platform_;
    AppInfo info_;
    Desktop& desktop_;
    Permission& permission_;
    ViewFactory makeView_;
    SettingsModel model_;
    std::unique_ptr<View> view_;
    Lifetime lifetime_;
};

}  // namespace pennik
