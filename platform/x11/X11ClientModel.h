#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/x11/X11Clients.h"

namespace pennik {

// The managed clients as the server's events describe them, kept on the main
// thread. Nothing is read twice: a new client list is compared with the last
// one (only new windows are read, gone ones forgotten), a PropertyNotify
// reads the one property that changed, a ConfigureNotify carries the size
// itself. The reads of one turn go out together and their replies are
// collected under one deadline; a window that went meanwhile (an error or no
// reply) is dropped. sync() takes in, at once, everything the server has
// said up to now.
//
// The window manager is followed by its _NET_SUPPORTING_WM_CHECK window.
// While none runs, and for kAdoptWait after a new one has come, a window that
// leaves the client list but still exists is kept: a manager that goes
// (restarted, replaced, killed) or starts anew lists nothing for a moment,
// and the windows are the same ones once it has taken them in again. A
// window that leaves the list still shown (a manager on its way out lets
// go of it before its check window goes) is kept for kAdoptWait too. Under
// a manager that never names a check window, its list alone counts.
class X11ClientModel {
  public:
    struct Client {
        xcb_window_t window = XCB_NONE;
        std::int32_t pid = 0;
        std::optional<std::string> netName, wmName;  // _NET_WM_NAME wins
        X11Properties::Class wmClass;
        X11WindowType type = X11WindowType::normal;
        bool hidden = false;  // _NET_WM_STATE_HIDDEN: minimised
        bool sticky = false;
        bool skipTaskbar = false;
        std::optional<std::uint32_t> desktop;  // 0xFFFFFFFF: every desktop
        int width = 0, height = 0;             // the client window
        X11Properties::Extents extents;        // the frame around it
        std::uint64_t arrival = 0;             // the batch that brought it; 0: the first read

        std::string title() const { return netName ? *netName : wmName.value_or(std::string()); }
        // A window the user switches to: by its type alone, whatever its size (a tiling
        // window manager may leave a normal window a few dozen pixels tall). Tool palettes,
        // docks, menus and the like are not.
        bool listed() const {
            return !skipTaskbar && (type == X11WindowType::normal || type == X11WindowType::dialog);
        }
        // A desktop beyond the count is none the window manager can show: such a window
        // counts as on the current one, where a focus brings it.
        bool onDesktop(std::uint32_t current, std::uint32_t desktops) const {
            return sticky || !desktop || *desktop == X11Clients::kAllDesktops ||
                   *desktop == current || *desktop >= desktops;
        }
    };
    struct Root {
        std::vector<xcb_window_t> frontToBack;  // the managed clients, each once
        xcb_window_t active = XCB_NONE;         // the last one the window manager named
        // The last reading found none: `active` may be older than a focus made meanwhile,
        // whose news came and went before the reading.
        bool activeCleared = false;
        std::uint32_t currentDesktop = 0;
        std::uint32_t desktops = 1;
        bool showingDesktop = false;
        // The window manager's check window; none while no window manager runs.
        xcb_window_t manager = XCB_NONE;
    };
    // What one batch changed.
    struct Changes {
        std::vector<xcb_window_t> appeared;  // front to back
        std::vector<Client> gone;            // as last known
        bool activated = false;              // root.active is new
        bool any = false;                    // anything a list shows
    };

    // How long the windows a new window manager has not listed yet are kept.
    static constexpr double kAdoptWait = 2.0;

    X11ClientModel(X11Connection& connection, X11Clients& clients);
    ~X11ClientModel();
    X11ClientModel(const X11ClientModel&) = delete;
    X11ClientModel& operator=(const X11ClientModel&) = delete;

    // Selects the root's events and reads the desktop once.
    void start();
    // One round trip, then every event the server sent before its answer is
    // applied (and its reads made) before this returns.
    void sync();
    // Reads the root's client list again (cheap: only what is new is read).
    void recheck();

    // After every batch that changed something, inside the call that applied it.
    std::function<void(const Changes&)> onChanged;
    // Tests: called in each turn just before its reads go out.
    std::function<void()> beforeReads;

    const Root& root() const { return root_; }
    // Whether the window manager running now lists the window (a window kept across a
    // change of window managers is known but not listed yet).
    bool managed(xcb_window_t window) const;
    // A new window manager is still taking in the windows (within kAdoptWait of its start).
    bool adopting() const;
    const Client* find(xcb_window_t window) const;
    const std::unordered_map<xcb_window_t, Client>& clients() const { return clients_; }
    // A process's windows, in no order.
    const std::unordered_set<xcb_window_t>* windowsOf(std::int32_t pid) const;
    std::uint64_t batches() const { return batches_; }

    // _NET_WM_ICON of a window, read on first use and kept until it changes.
    std::optional<Image> icon(xcb_window_t window, int wanted);

  private:
    // What a turn has to read, by window.
    enum Dirty : std::uint32_t {
        kName = 1,
        kState = 2,
        kDesktop = 4,
        kExtents = 8,
        kOwner = 16,  // class, pid, leader or type: the window is read afresh
    };
    enum RootDirty : std::uint32_t {
        kStacking = 1,
        kActive = 2,
        kCurrent = 4,
        kCount = 8,
        kShowing = 16,
        kManager = 32,
    };
    void onProperty(const xcb_property_notify_event_t& e);
    void onConfigure(const xcb_configure_notify_event_t& e);
    void onDestroy(xcb_window_t window);
    void schedule();
    void apply();  // the turn: reads what is dirty, tells what changed
    void add(const X11Client& read, std::uint64_t arrival);
    void forget(xcb_window_t window, Changes& changes);
    void setPid(Client& client, std::int32_t pid);
    void applyState(Client& client, const std::vector<std::uint32_t>& atoms);
    // The check window named on the root, if it is there; none otherwise.
    xcb_window_t readManager(const std::optional<std::uint32_t>& named);
    // Whether a window that left the client list is kept for the manager to list again.
    bool holding() const;

    X11Connection& conn_;
    X11Clients& reader_;
    std::unordered_map<xcb_window_t, Client> clients_;
    std::unordered_map<std::int32_t, std::unordered_set<xcb_window_t>> byPid_;
    std::unordered_map<xcb_window_t, std::uint32_t> dirty_;
    std::unordered_map<xcb_window_t, std::optional<Image>> icons_;
    std::uint32_t rootDirty_ = 0;
    bool scheduled_ = false;
    bool applying_ = false;
    bool started_ = false;
    Changes pending_;  // what events alone changed (sizes, destroys) before the turn
    Root root_;
    std::uint64_t batches_ = 0;
    std::unordered_set<xcb_window_t> listedNow_;  // root_.frontToBack as a set
    double adoptUntil_ = 0;                       // the windows are kept until then
    bool everManaged_ = false;  // a check window was seen: without one, the list is all there is
    TaskHandle adoptTimer_;
    std::unordered_map<xcb_window_t, double> held_;  // left the list still shown: kept until
    TaskHandle holdTimer_;
    std::vector<X11Connection::Subscription> subscriptions_;
    Lifetime lifetime_;
};

}  // namespace pennik
