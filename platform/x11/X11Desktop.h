#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/DistributedNotifications.h"
#include "platform/LoginItems.h"
#include "platform/MouseMonitor.h"
#include "platform/Platform.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11DistributedNotifications.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Symbols.h"
#include "platform/x11/X11WindowServer.h"
#include "platform/x11/X11Workspace.h"

namespace pennik {

// The real desktop: every outside component on X11, built on one main-side
// connection and handed out as a Platform, the way the simulated desktop
// hands out its own. Main builds it once, on the main thread, with the
// dispatch of its event loop; the components that do not talk to the window
// manager (keys, screens, mouse, settings file, login item, log, bundle,
// application object, bell) are built by main and lent to it.
class X11Desktop {
  public:
    struct Parts {
        Dispatch& dispatch;
        Log& log;
        Defaults& defaults;
        BundleInfo& bundle;
        Sound& sound;
        KeySource& keys;
        Screens& screens;
        MouseMonitor& mouse;
        LoginItems& loginItems;
        Application& application;
        // Whether the key grab could be made (the key source's word); part of trust.
        std::function<bool()> keyGrabAvailable;
    };

    // Nothing when the display cannot be opened; `why` says what happened.
    static std::unique_ptr<X11Desktop> open(Parts parts, const char* display = nullptr,
                                            std::string* why = nullptr);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    Platform platform();
    // The interfaces the Platform value gains next.
    MouseMonitor& mouse() { return parts_.mouse; }
    LoginItems& loginItems() { return parts_.loginItems; }
    DistributedNotifications& notifications() { return notifications_; }
    Application& application() { return parts_.application; }

    X11Connection& connection() { return *connection_; }
    X11Watcher& watcher() { return *watcher_; }
    X11Actions& actions() { return *actions_; }

  private:
    class Process : public ProcessInfo {
      public:
        std::int32_t processIdentifier() override;
    };

    X11Desktop(Parts parts, std::unique_ptr<X11Connection> connection);

    Parts parts_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11Clients> clients_;
    std::unique_ptr<X11Actions> actions_;
    std::unique_ptr<X11Watcher> watcher_;
    std::unique_ptr<X11DesktopEntries> entries_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<X11Accessibility> accessibility_;
    std::unique_ptr<X11WindowServer> windowServer_;
    std::unique_ptr<X11Symbols> symbols_;
    std::unique_ptr<X11ScreenCapture> capture_;
    X11DistributedNotifications notifications_;
    Process process_;
};

}  // namespace pennik
