#pragma once

#include <atomic>
#include <condition_variable>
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
//   close button AXEnabled (the window manager allows closing the window);
//                action AXPress: _NET_CLOSE_WINDOW, failing as the Mac's
//                press fails: on a window that is gone, on a disabled
//                button, and when the client does not answer (see below)
//
// A press is answered, as on the Mac, when the application takes it, not
// when the window goes: a client may ask to save first, or keep the window.
// X11 has one way to ask whether a client answers at all, _NET_WM_PING: a
// client that speaks it is pinged with the close, and a press whose ping
// goes unanswered within the element's messaging time-out (the connection's
// reply time-out when none is set) fails, unless the window went meanwhile
// (openbox kills a client that stopped answering on the second close).
// Without the ping the press counts as taken. The wait runs on the caller's
// thread, a background one in the store; on the main thread, which delivers
// the answer, the press does not wait.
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
    struct Ping;
    // What the window manager and the client say of closing a window.
    struct Closing {
        bool allowed = true;  // _NET_WM_ALLOWED_ACTIONS has the close action, or is not set
        bool pings = false;   // WM_PROTOCOLS has _NET_WM_PING
    };
    Closing closing(xcb_window_t window);
    AXError press(const X11Element& button);
    void post(std::int32_t pid, const std::string& name, const AXUIElement& element);
    AXError copyApplication(const X11Element& e, const std::string& attribute, AXValue& value);
    AXError copyWindow(const X11Element& e, const std::string& attribute, AXValue& value);

    X11Clients& clients_;
    X11Actions& actions_;
    X11Watcher& watcher_;
    X11Workspace& workspace_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
    std::map<std::uint32_t, std::shared_ptr<Ping>> pings_;  // by stamp, under mutex_
    std::uint32_t nextStamp_ = 1;                           // under mutex_
    X11Connection::Subscription pongs_ = 0;
    xcb_atom_t pingAtom_ = XCB_ATOM_NONE, allowedActionsAtom_ = XCB_ATOM_NONE,
               closeActionAtom_ = XCB_ATOM_NONE;
    Lifetime lifetime_;
};

}  // namespace pennik
