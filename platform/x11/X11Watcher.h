#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/x11/X11Clients.h"

namespace pennik {

// The desktop as last read, kept on the main thread, and what changed in it.
//
// Client property changes, maps, unmaps, destroys and a new client list
// each ask for a fresh read of every client; a change of the root's focus,
// stacking or desktops alone asks for the root's state only, the clients
// kept as they were read (in the new stacking order), since every focus
// change brings two or three of them while the window manager is at work.
// Reads run on a background queue (never on the main thread), one at a
// time, a change during a read asking for one more. Each read is compared with the one before, and
// the differences are reported to the listeners on the main thread, in this order: windows that
// appeared, windows that went, minimised or restored, titles, the current desktop, the active
// window (never 0: the window manager clears it for a moment on every focus change).
class X11Watcher {
  public:
    struct Listener {
        std::function<void(const X11Client&)> created;
        std::function<void(const X11Client&)> destroyed;  // as last seen
        std::function<void(const X11Client&, bool minimized)> minimized;
        std::function<void(const X11Client&)> titleChanged;
        std::function<void(std::uint32_t desktop)> desktopChanged;
        // The new active window and the process that had the previous one (0 when none).
        std::function<void(const X11Client&, std::int32_t previousPid)> activated;
        std::function<void(std::int32_t pid)> processAppeared;
        std::function<void(std::int32_t pid)> processGone;
        // After every read, the first one included, once the others have been told.
        std::function<void()> updated;
    };

    // Reads the desktop once, on the calling (main) thread, before it returns.
    X11Watcher(X11Clients& clients, Dispatch& dispatch);
    ~X11Watcher();
    X11Watcher(const X11Watcher&) = delete;
    X11Watcher& operator=(const X11Watcher&) = delete;

    // Called at once with `updated`, for what the first read found.
    void addListener(Listener listener);

    // The last read, main thread only: every client front to back, the root.
    const std::vector<X11Client>& clients() const { return clients_; }
    const X11RootState& root() const { return root_; }
    const X11Client* find(xcb_window_t window) const;
    std::vector<std::int32_t> processes() const;  // owners of clients, ascending
    // The client holding the focus: the active window, or the last one seen.
    const X11Client* active() const;
    // Reads done so far (tests wait on it).
    std::uint64_t generation() const { return generation_; }
    // Ask for a read of every client now (after the program changed something).
    void refresh();

  private:
    void read();
    // The clients as last read, in the given stacking order; nothing when
    // the stacking holds other windows than those.
    std::optional<std::vector<X11Client>> restacked(
        const std::vector<xcb_window_t>& stacking) const;
    void apply(std::vector<X11Client> clients, X11RootState root);
    void watchClients();

    X11Clients& reader_;
    Dispatch& dispatch_;
    std::vector<Listener> listeners_;
    std::vector<X11Client> clients_;
    std::map<xcb_window_t, std::size_t> index_;
    X11RootState root_;
    xcb_window_t lastActive_ = XCB_NONE;
    std::uint64_t generation_ = 0;
    bool reading_ = false;
    bool again_ = false;
    bool full_ = true;  // the next read reads every client
    std::vector<X11Connection::Subscription> subscriptions_;
    Lifetime lifetime_;
};

}  // namespace pennik
