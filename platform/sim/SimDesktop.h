#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/MacPlatform.h"
#include "platform/Platform.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimApps.h"
#include "platform/sim/SimBundle.h"
#include "platform/sim/SimDefaults.h"
#include "platform/sim/SimDispatch.h"
#include "platform/sim/SimDistributedNotifications.h"
#include "platform/sim/SimKeySource.h"
#include "platform/sim/SimLog.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimMouseMonitor.h"
#include "platform/sim/SimRequest.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimWindow.h"
#include "platform/sim/SimWindowManagerKeys.h"

namespace pennik {

class SimAccessibility;
class SimWindowServer;
class SimWorkspace;
class SimSymbols;
class SimScreens;
class SimProcessInfo;
class SimSound;

struct SimDisplaySpec {
    Rect bounds{0, 0, 1440, 900};  // global display coordinates, origin top left
    double menuBar = 25;           // the visible frame leaves this much out at the top
    double dock = 0;               // and this much at the bottom
};

// A simulated Mac desktop on virtual time: applications, windows, displays
// and desktops (spaces), the frontmost application, the Dock's show-desktop
// state, and every outside component the program talks to, answering as the
// platform would. The thread that creates it is the main thread.
//
// Empty by default: one 1440 × 900 display with one space, no application but
// the program itself (accessory, no windows), Accessibility trusted, screen
// recording not granted, every private function present.
class SimDesktop {
  public:
    SimDesktop();
    ~SimDesktop();  // lets background jobs finish first
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // The simulated Mac: what every desktop has, and the Mac's own vocabulary.
    MacPlatform platform();

    SimDispatch& dispatch() { return dispatch_; }
    SimDefaults& defaults() { return defaults_; }
    SimBundle& bundle() { return bundle_; }
    SimLog& log() { return log_; }
    SimKeySource& keys() { return keys_; }
    SimWindowManagerKeys& windowManager() { return windowManager_; }
    SimScreenCapture& capture() { return capture_; }
    SimMouseMonitor& mouse() { return mouse_; }
    SimLoginItems& loginItems() { return loginItems_; }
    SimDistributedNotifications& notifications() { return notifications_; }
    SimApplication& application() { return application_; }

    // Applications. References stay valid for the desktop's life, also after quit.
    SimApp& self();                   // the program's own process
    SimApp& launch(SimAppSpec spec);  // NSWorkspaceDidLaunchApplicationNotification
    void quit(SimApp& app);           // its windows vanish; …DidTerminate… (not for self())
    void activate(SimApp& app);       // the user brings it to the front
    void hide(SimApp& app);           // at once
    void unhide(SimApp& app);
    SimApp* app(std::int32_t pid);  // running ones only
    SimApp* frontmost();
    std::vector<SimApp*> running();  // launch order

    // Windows.
    WindowId open(SimApp& app, SimWindowSpec spec);  // "AXWindowCreated"
    void close(WindowId id);                         // the application closes it: it vanishes
    void focus(WindowId id);     // the user clicks it: application activated, window in front
    void minimize(WindowId id);  // "AXWindowMiniaturized"
    void deminimize(WindowId id);
    void raise(WindowId id);         // to the front of the stacking order, nothing else
    SimWindow& window(WindowId id);  // throws std::out_of_range when there is none
    SimWindow* findWindow(WindowId id);
    std::vector<WindowId> stacking();  // every window, front to back
    bool onScreen(WindowId id);        // as option 1 of the window list sees it

    // Displays and desktops. Display ids start at 1, space ids at 1.
    CGDirectDisplayID addDisplay(SimDisplaySpec spec = {});  // with one space of its own
    void removeDisplay(CGDirectDisplayID display);
    // The display takes new bounds (its resolution changed); the screens report it.
    void resizeDisplay(CGDirectDisplayID display, Rect bounds);
    std::vector<CGDirectDisplayID> displays();
    SpaceId addSpace(CGDirectDisplayID display);
    SpaceId currentSpace(CGDirectDisplayID display);
    void switchSpace(CGDirectDisplayID display, SpaceId space);     // …ActiveSpaceDidChange…
    void setMainDisplay(std::optional<CGDirectDisplayID> display);  // nothing: no main screen

    // Show desktop: the Dock's layer-18 window comes on screen and every normal
    // window is moved off the displays until the Dock is woken or something is
    // activated (by the user or the program; not when the system itself moves
    // the front because the front application hid or quit).
    void showDesktop();
    bool showingDesktop() const { return showingDesktop_; }

    // The user grants or withdraws the Accessibility permission `after`
    // virtual seconds from now; the system then posts its trust-change
    // notification, unless `notify` is false (the notification can be late
    // or missing on the real system).
    void changeTrust(bool trusted, double after = 0, bool notify = true);

    // Elements as the program would get them, for tests that build records by hand.
    AXUIElement appElement(std::int32_t pid);
    AXUIElement windowElement(WindowId id);

    // Permissions and failures.
    struct Settings {
        bool trusted = true;           // AXIsProcessTrusted
        bool screenRecording = false;  // CGPreflightScreenCaptureAccess; titles in the window list
        bool windowListFails = false;
        bool skyLightAvailable = true;
        std::set<std::string> missingFunctions;  // private functions not found anywhere
        bool setFrontRefuses = false;
        // The space functions answer this instead (a null value: they answer nothing).
        std::optional<Value> displaySpacesAnswer;     // CGSCopyManagedDisplaySpaces
        std::optional<Value> spacesForWindowsAnswer;  // CGSCopySpacesForWindows
        double hideLatency = 0.05;          // hide()/unhide()/"AXHidden" take effect after this
        double showDesktopWakeDelay = 0.1;  // the Dock's reaction to its wake notification
        // What the shell says keys and the computer in; a test may give it a PC's.
        DesktopWords words = DesktopWords::mac();
    } settings;

    // Everything the program asked for, in order.
    std::vector<SimRequest> requests() const;
    std::vector<SimRequest> requests(SimRequest::Kind kind) const;
    std::size_t count(SimRequest::Kind kind) const;
    void clearRequests();
    // Calls of each private function by name.
    std::map<std::string, int> privateCalls() const;

    // The Dock's process: owns the show-desktop window; not a running application.
    static constexpr std::int32_t kDockPid = 90;
    static constexpr std::int32_t kSelfPid = 400;
    static constexpr std::int64_t kDesktopLayer = -2147483624;

  private:
    friend class SimAccessibility;
    friend class SimWindowServer;
    friend class SimWorkspace;
    friend class SimSymbols;
    friend class SimScreens;
    friend class SimScreenCapture;
    friend class SimRunningApplication;

    struct Display {
        CGDirectDisplayID id;
        SimDisplaySpec spec;
        std::vector<SpaceId> spaces;
        SpaceId current;
    };

    // The desktop's own changes, whoever caused them; each sends what the platform sends.
    // An activation the system makes by itself (the front application hid or
    // quit) leaves the show-desktop state alone; any other ends it.
    void doActivate(SimApp& app, std::optional<WindowId> inFront, bool endsShowDesktop = true);
    void doSetHidden(SimApp& app, bool hidden);
    void doMinimize(SimWindow& w, bool minimized);
    void doClose(WindowId id);
    void setKey(SimApp& app, std::optional<WindowId> window);
    void toFront(WindowId id);
    void place(SimWindow& w);  // stacking position of a window that (re)appears
    void endShowDesktop();
    void frontmostLeaves(std::int32_t pid);

    void record(SimRequest request);
    void countCall(const std::string& name);
    void notifyAX(std::int32_t pid, const std::string& name, AXUIElement element);
    void notifyWorkspace(const std::string& name, SimApp* app);

    bool windowOnScreen(const SimWindow& w) const;
    bool onCurrentSpace(const SimWindow& w) const;
    bool isCurrent(SpaceId space) const;
    Rect listedBounds(const SimWindow& w) const;  // moved away while the desktop is shown
    std::vector<SimWindow*> windowsOf(std::int32_t pid);
    Display* display(CGDirectDisplayID id);

    SimDispatch dispatch_;
    SimDefaults defaults_;
    SimBundle bundle_;
    SimLog log_;
    SimKeySource keys_;
    SimWindowManagerKeys windowManager_;
    SimScreenCapture capture_;
    SimMouseMonitor mouse_{dispatch_};
    SimLoginItems loginItems_;
    SimDistributedNotifications notifications_{dispatch_};
    SimApplication application_{*this};
    std::unique_ptr<SimAccessibility> accessibility_;
    std::unique_ptr<SimWindowServer> windowServer_;
    std::unique_ptr<SimWorkspace> workspace_;
    std::unique_ptr<SimApps> programs_;
    std::unique_ptr<SimSymbols> symbols_;
    std::unique_ptr<SimScreens> screens_;
    void screensChanged();
    std::unique_ptr<SimProcessInfo> process_;
    std::unique_ptr<SimSound> sound_;

    std::vector<std::unique_ptr<SimApp>> apps_;  // launch order, quit ones included
    // The running ones by process id: the window list looks up every window's owner.
    std::unordered_map<std::int32_t, SimApp*> runningByPid_;
    std::map<WindowId, std::unique_ptr<SimWindow>> windows_;
    std::vector<WindowId> stack_;  // front to back
    std::vector<Display> displays_;
    std::optional<CGDirectDisplayID> mainDisplay_;
    std::int32_t frontmost_ = 0;
    std::vector<std::int32_t> activationOrder_;  // most recent first
    bool showingDesktop_ = false;
    std::int32_t nextPid_ = 501;
    WindowId nextWindow_ = 100;
    CGDirectDisplayID nextDisplay_ = 1;
    SpaceId nextSpace_ = 1;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);

    mutable std::mutex requestsMutex_;
    std::vector<SimRequest> requests_;
    std::map<std::string, int> privateCalls_;
};

}  // namespace pennik
