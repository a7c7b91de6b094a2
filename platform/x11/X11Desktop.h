#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/DistributedNotifications.h"
#include "platform/LoginItems.h"
#include "platform/MouseMonitor.h"
#include "platform/Platform.h"
#include "platform/linux/FileDefaults.h"
#include "platform/linux/LinuxApplication.h"
#include "platform/linux/LinuxBundleInfo.h"
#include "platform/linux/LinuxNotifications.h"
#include "platform/linux/LinuxProcess.h"
#include "platform/linux/ProcApps.h"
#include "platform/linux/SystemLog.h"
#include "platform/linux/XdgLoginItems.h"
#include "platform/x11/X11ClientModel.h"
#include "platform/x11/X11KeySource.h"
#include "platform/x11/X11MouseMonitor.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11Sound.h"
#include "platform/x11/X11Trust.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/wm/X11WindowManagerKeys.h"

namespace pennik {

// The real desktop: every outside component on X11, on one main-side
// connection (the key source keeps its own for the KeyTap thread, and the
// requests to the window manager go on one of their own), handed
// out as a Platform the way the simulated desktop hands out its own. Main
// builds it once, on the main thread, with the dispatch of its event loop,
// and lets that dispatch finish its background jobs before it goes.
class X11Desktop {
  public:
    struct Options {
        std::string display;        // empty: $DISPLAY
        std::string configFolder;   // the settings file's; empty: $XDG_CONFIG_HOME/pennik
        std::string autostartHome;  // where autostart/ lives; empty: $XDG_CONFIG_HOME
        std::string executable;     // what the login item starts; empty: this program
    };

    // Nothing when the display cannot be opened; `why` says what happened.
    static std::unique_ptr<X11Desktop> open(Dispatch& dispatch, Options options = {},
                                            std::string* why = nullptr);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    Platform platform();
    // The toolkit's device pixels per point (the sharpest screen's): the screens are counted
    // in points, and the desktops made after read icons at the size they are drawn there.
    void setPixelRatio(double ratio);
    // The desktop seam over this display's client model; `logSubsystem` files its log lines.
    std::unique_ptr<Desktop> makeDesktop(ImageCache& images, std::string logSubsystem);

    // What ends the process when Xlib, which the toolkit uses under its own
    // connection, finds the display gone: `handler` instead of Xlib's own
    // message and exit(). It must not return. Process-wide.
    static void onXlibFatalError(void (*handler)());
    // The interfaces the Platform value gains next.
    MouseMonitor& mouse() { return *mouse_; }
    LoginItems& loginItems() { return *loginItems_; }
    DistributedNotifications& notifications() { return notifications_; }
    Application& application() { return *application_; }

    LinuxApplication& x11Application() { return *application_; }
    X11Connection& connection() { return *connection_; }
    X11Actions& actions() { return *actions_; }
    X11ScreenCapture& screenCapture() { return *capture_; }

  private:
    X11Desktop(Dispatch& dispatch, Options options, std::unique_ptr<X11Connection> connection);

    Dispatch& dispatch_;
    double pixelRatio_ = 1;
    SystemLog log_;
    LinuxProcess process_;
    LinuxNotifications notifications_;
    std::unique_ptr<X11Connection> connection_;
    // The window manager's requests, apart from the reads (see X11Actions);
    // null when it could not be opened, and they share the main one.
    std::unique_ptr<X11Connection> actionConnection_;
    std::unique_ptr<FileDefaults> defaults_;
    std::unique_ptr<LinuxBundleInfo> bundle_;
    std::unique_ptr<X11Sound> sound_;
    std::unique_ptr<X11KeySource> keys_;
    std::unique_ptr<X11Screens> screens_;
    std::unique_ptr<X11MouseMonitor> mouse_;
    std::unique_ptr<XdgLoginItems> loginItems_;
    std::unique_ptr<LinuxApplication> application_;
    std::unique_ptr<ProcApps> apps_;
    std::unique_ptr<X11Clients> clients_;
    std::unique_ptr<X11Actions> actions_;
    std::unique_ptr<X11ClientModel> model_;  // the windows, as the server's events keep them
    std::unique_ptr<DesktopEntries> entries_;
    std::unique_ptr<X11Trust> trust_;
    std::unique_ptr<X11ScreenCapture> capture_;
    std::unique_ptr<X11WindowManagerKeys> windowManager_;
};

}  // namespace pennik
