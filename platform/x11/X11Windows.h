#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Recency.h"
#include "desktop/Desktop.h"
#include "desktop/ImageCache.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Actions.h"
#include "platform/x11/X11AppFacts.h"
#include "platform/x11/X11ClientModel.h"
#include "platform/x11/X11Screens.h"

namespace pennik {

// The desktop on X11, over a client model the server's events keep (see
// X11ClientModel). Reads go on the main connection; what is asked of the
// window manager goes on the actions' connection, each request sent at once.
//
// Recency follows the program's own focus requests and the window manager's
// _NET_ACTIVE_WINDOW. A close is asked with _NET_CLOSE_WINDOW; it counts as
// refused (the bell) when the window is gone, when the window manager does
// not allow closing it, or when a client that answers _NET_WM_PING leaves the
// ping sent with the close unanswered for kPingTimeout. Open-alone minimises
// every other window the end of show-desktop would bring back, waits (on the
// server's events, at most kHideWait) for them to be put away, ends
// show-desktop (at most kShowWait) and then focuses the window. A list of one
// screen's windows reads where each candidate's frame is (the client's place
// on the root, grown by _NET_FRAME_EXTENTS) when it is made: positions are not
// kept, as nothing else needs them.
//
// A focus is asked of the window manager that lists the window. While none
// does (between one manager and the next), the request waits for one, at most
// kManagerWait; then the window is focused directly. A focus that the
// server's _NET_ACTIVE_WINDOW has not followed within kFocusWait did not take:
// the window that is active goes back to the front of the recency, the one
// asked for to its back, so that the next quick tap reaches a window that
// can be shown. A window on a desktop beyond the count (none the manager can
// show) is listed on the current desktop and moved there when focused.
class X11Windows : public Desktop {
  public:
    struct Parts {
        X11Connection& connection;  // the reads and the events
        X11Clients& clients;
        X11ClientModel& model;  // kept by the events; its changes are this desktop's to report
        X11Actions& actions;
        Sound& sound;
        DesktopEntries& entries;
        ImageCache& images;
        Log& log;
        std::string logSubsystem;
        std::int32_t selfPid = 0;
        std::string selfName;
        // The server time of the last key event, 0 when none (the key source's).
        std::function<std::uint32_t()> keyTime;
        double pixelRatio = 1;  // the sharpest screen's: icons are read at its size
        // Where the screens are, for the lists of one screen's windows; without them such a
        // list shows every window.
        const X11Screens* screens = nullptr;
    };
    explicit X11Windows(Parts parts);
    ~X11Windows() override;

    static constexpr double kPingTimeout = 0.5;
    static constexpr double kHideWait = 0.4;
    static constexpr double kShowWait = 0.6;
    static constexpr double kManagerWait = 1.5;
    static constexpr double kFocusWait = 0.5;

    void start() override;
    Opened open(const Request& request) override;
    Listing list(const Filter& filter) override;
    void rescan() override;
    void rescanOwn() override {}  // the events tell
    std::uint64_t reports() const override { return model_.batches(); }
    std::uint64_t arrival(std::uint32_t id) const override;
    std::optional<DesktopWindow> window(std::uint32_t id) const override;
    std::string appName(std::int32_t pid) const override;
    std::vector<std::string> appNames(std::int32_t pid) const override;
    std::optional<Image> appIcon(std::int32_t pid) const override;
    bool isHidden(std::int32_t pid) const override;
    void focus(const DesktopWindow& window) override;
    std::function<void()> focusAhead(const DesktopWindow& window) override;
    void openAlone(const DesktopWindow& window) override;
    void close(const DesktopWindow& window) override;
    void hide(std::int32_t pid) override;

    const X11ClientModel& model() const { return model_; }
    const Recency& recency() const { return recency_; }
    X11ClientModel& model() { return model_; }
    // Closes whose ping has neither been answered nor timed out.
    std::size_t pingsOutstanding() const { return pings_.size(); }

  private:
    // An application this program put away: the windows it minimised, each
    // true once seen minimised. A focus brings them all back after a hide, the
    // focused one alone after open-alone.
    struct Hidden {
        std::unordered_map<xcb_window_t, bool> windows;
        bool restoreAll = false;
    };
    struct Alone;
    struct Ping {
        xcb_window_t window = XCB_NONE;
        TaskHandle timer;
    };
    // A focus on its way: waiting for a window manager, or for the server to show it took.
    struct Focusing {
        xcb_window_t window = XCB_NONE;
        std::uint32_t time = 0;
        TaskHandle timer;
    };
    void changed(const X11ClientModel::Changes& changes);
    void report(std::uint32_t focused);
    DesktopWindow describe(const X11ClientModel::Client& c) const;
    // Leaves the clients whose frames are mostly on the screen asked for; the frames are read
    // now, in one round trip.
    void keepOnScreen(std::vector<const X11ClientModel::Client*>& clients,
                      const OneScreen& screen) const;
    // The window in front: the active one, or the latest focus while none reads as active.
    const X11ClientModel::Client* inFront() const;
    std::uint32_t time() const;
    // The request to the window manager, for a window it lists.
    void ask(const X11ClientModel::Client& c, std::uint32_t time);
    // Until the window manager lists the window, at most kManagerWait.
    void awaitManager(xcb_window_t window, std::uint32_t time);
    void directly(xcb_window_t window);
    // Until _NET_ACTIVE_WINDOW names the window, at most kFocusWait.
    void expect(xcb_window_t window, std::uint32_t time);
    void notTaken(xcb_window_t window);
    static void cancel(std::optional<Focusing>& f);
    void bell();
    void pong(const xcb_client_message_event_t& m);
    void advanceAlone(bool timedOut);
    void logLine(std::string_view format, std::span<const LogArg> args);

    Parts parts_;
    X11Connection& conn_;
    X11ClientModel& model_;
    mutable X11AppFacts facts_;
    Recency recency_;
    std::map<std::int32_t, Hidden> hidden_;
    std::map<std::uint32_t, Ping> pings_;  // by stamp
    std::uint32_t nextStamp_ = 1;
    std::unique_ptr<Alone> alone_;
    bool changePosted_ = false;
    xcb_window_t lastFocus_ = XCB_NONE;
    std::optional<Focusing> waiting_;    // for a window manager
    std::optional<Focusing> expecting_;  // for the active window to follow
    xcb_atom_t pingAtom_ = XCB_ATOM_NONE, allowedAtom_ = XCB_ATOM_NONE,
               closeActionAtom_ = XCB_ATOM_NONE;
    X11Connection::Subscription pongs_ = 0;
    Lifetime lifetime_;
};

}  // namespace pennik
