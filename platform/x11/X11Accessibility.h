#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/x11/X11Actions.h"
#include "platform/x11/X11Watcher.h"
#include "platform/x11/X11Workspace.h"

namespace pennik {

// An element: a process (application), one of its client windows, or that
// window's close button.
class X11Element : public AXUIElementObject {
  public:
    enum class Kind { application, window, closeButton };
    X11Element(Kind kind, std::int32_t pid, xcb_window_t window)
        : kind(kind), pid(pid), window(window) {}
    const Kind kind;
    const std::int32_t pid;
    const xcb_window_t window;
    std::atomic<float> timeout{0};
};

// Accessibility elements over X windows. Every read asks the X server, not
// the client, so a client that stopped answering (SIGSTOP) costs nothing
// more than any other; every wait is bounded by the connection's reply
// time-out, below the program's messaging time-out.
//
//   application  AXWindows (its windows on the current desktop, minimised
//                ones included, front to back), AXFocusedWindow and
//                AXMainWindow (the active window when it is this process's,
//                else its frontmost one), AXFrontmost, AXHidden, AXTitle;
//                writes AXFrontmost (activate its front window) and AXHidden
//   window       AXTitle, AXPosition and AXSize (the frame), AXMinimized,
//                AXRole, AXSubrole (from the window type), AXMain and
//                AXFocused (the active window), AXCloseButton; writes
//                AXMinimized, AXMain, AXFocused; action AXRaise
//   close button action AXPress: _NET_CLOSE_WINDOW (the client may refuse)
//
// Notifications come from the window manager's properties, through the
// watcher: AXWindowCreated, AXUIElementDestroyed, AXWindowMiniaturized,
// AXWindowDeminiaturized, AXTitleChanged, AXFocusedWindowChanged and
// AXMainWindowChanged (the active window moved to this process or within
// it), AXApplicationHidden and AXApplicationShown (the workspace's hide).
class X11Accessibility : public Accessibility {
  public:
    X11Accessibility(X11Clients& clients, X11Actions& actions, X11Watcher& watcher,
                     X11Workspace& workspace);
    ~X11Accessibility() override;

    // Trusted means: the window list can be read, and the key grab could be
    // made (as the key source reports it). Nothing needs granting on X11.
    std::function<bool()> keyGrabAvailable;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool prompt) override;
    AXUIElement createApplication(pid_t32 pid) override;
    AXError setMessagingTimeout(const AXUIElement& element, float seconds) override;
    AXError copyAttributeValue(const AXUIElement& element, const std::string& attribute,
                               AXValue& value) override;
    AXError setAttributeValue(const AXUIElement& element, const std::string& attribute,
                              const AXValue& value) override;
    AXError performAction(const AXUIElement& element, const std::string& action) override;
    AXError getPid(const AXUIElement& element, pid_t32& pid) override;
    AXError observerCreate(pid_t32 pid, AXObserverCallback callback, AXObserver& observer) override;
    AXError observerAddNotification(const AXObserver& observer, const AXUIElement& element,
                                    const std::string& notification) override;
    void addToMainRunLoop(const AXObserver& observer) override;
    void removeFromMainRunLoop(const AXObserver& observer) override;

    AXUIElement windowElement(xcb_window_t window, std::int32_t pid);
    static std::string subroleOf(const X11Client& client);

  private:
    struct Observer;
    void post(std::int32_t pid, const std::string& name, const AXUIElement& element);
    AXError copyApplication(const X11Element& e, const std::string& attribute, AXValue& value);
    AXError copyWindow(const X11Element& e, const std::string& attribute, AXValue& value);

    X11Clients& clients_;
    X11Actions& actions_;
    X11Watcher& watcher_;
    X11Workspace& workspace_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
    Lifetime lifetime_;
};

}  // namespace pennik
