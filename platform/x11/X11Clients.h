#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Geometry.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Properties.h"

namespace pennik {

// Everything the backend reads of one managed client window.
struct X11Client {
    xcb_window_t window = XCB_NONE;
    std::string title;     // _NET_WM_NAME, else WM_NAME; may be empty
    std::int32_t pid = 0;  // a real process, or a synthetic one (see X11Clients)
    bool syntheticPid = false;
    X11Properties::Class wmClass;
    xcb_window_t leader = XCB_NONE;
    X11WindowType type = X11WindowType::normal;
    bool hidden = false;  // _NET_WM_STATE_HIDDEN: minimised
    bool sticky = false;  // on every desktop
    bool skipTaskbar = false;
    bool modal = false;
    bool demandsAttention = false;
    std::optional<std::uint32_t> desktop;  // 0xFFFFFFFF: every desktop
    Rect frame;                            // the window with its frame extents, root coordinates
    Rect content;                          // the client window alone, root coordinates
    bool viewable = false;
    double alpha = 1;
    std::optional<std::uint32_t> serverPid;  // as X-Resource reports it
    std::optional<std::uint32_t> netPid;     // as _NET_WM_PID claims it
};

// The root window's side of the picture.
struct X11RootState {
    std::vector<xcb_window_t> stacking;  // bottom to top
    xcb_window_t active = XCB_NONE;      // 0 while the focus changes hands
    std::uint32_t currentDesktop = 0;
    std::uint32_t desktops = 1;
    bool showingDesktop = false;
};

// Reads client windows and the root's state, batching every request of a
// read into one round of replies under one deadline. A window that vanishes
// between two requests is simply not in the answer.
//
// Process ids: the process the server says made the window (X-Resource), as
// any client may write any number into _NET_WM_PID; without that answer (a
// remote client, no extension) _NET_WM_PID when it names a process that
// exists here; else the client is grouped by its client leader, then by its
// WM_CLASS, into a synthetic process whose id stays the same for the
// connection's life. Synthetic ids start at kFirstSyntheticPid, above any
// Linux process id.
class X11Clients {
  public:
    explicit X11Clients(X11Connection& connection);
    ~X11Clients();
    X11Clients(const X11Clients&) = delete;
    X11Clients& operator=(const X11Clients&) = delete;

    static constexpr std::int32_t kFirstSyntheticPid = 1 << 30;
    static constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

    std::optional<X11RootState> root();
    // The given windows, in the given order, less those that are gone.
    std::vector<X11Client> read(const std::vector<xcb_window_t>& windows);
    std::optional<X11Client> read(xcb_window_t window);
    // The process of a window as its last reading found it, while nothing it
    // was found from has changed since; nothing when unknown. No request.
    std::optional<std::int32_t> knownOwner(xcb_window_t window) const;
    // Every managed client, front to back, with the root state it was read
    // with; nothing when the root cannot be read.
    std::optional<std::vector<X11Client>> frontToBack(X11RootState* state = nullptr);
    // The same for one process's clients alone: the windows already known to
    // be another's are not read (of thousands, a process has a few).
    std::optional<std::vector<X11Client>> frontToBackOf(std::int32_t pid,
                                                        X11RootState* state = nullptr);

    // The process a synthetic id stands for, by its grouping key; empty when unknown.
    bool isSynthetic(std::int32_t pid) const { return pid >= kFirstSyntheticPid; }
    std::string syntheticKey(std::int32_t pid) const;

    // A property reply's value bytes: empty for no reply or no such property.
    static std::span<const std::uint8_t> valueOf(const xcb_get_property_reply_t* r);

    // Whether the window is shown on the given desktop.
    static bool onDesktop(const X11Client& client, std::uint32_t desktop) {
        return client.sticky || !client.desktop || *client.desktop == kAllDesktops ||
               *client.desktop == desktop;
    }

    X11Connection& connection() { return conn_; }

    X11Properties::TextTypes textTypes() const;

  private:
    // What a window keeps for its life (its class, type and process), read
    // once and forgotten when one of them changes or the window goes.
    struct Fixed {
        X11Properties::Class wmClass;
        X11WindowType type = X11WindowType::normal;
        std::optional<std::uint32_t> netPid, serverPid;
    };
    X11WindowType typeOf(const std::vector<std::uint32_t>& atoms, bool transient) const;
    std::int32_t resolvePid(std::optional<std::uint32_t> serverPid,
                            std::optional<std::uint32_t> netPid, const X11Client& client);
    std::int32_t synthetic(const std::string& key);

    X11Connection& conn_;
    mutable std::mutex mutex_;
    std::map<std::string, std::int32_t> synthetic_;
    std::map<std::int32_t, std::string> keys_;
    std::unordered_map<xcb_window_t, Fixed> fixed_;
    std::unordered_map<xcb_window_t, std::int32_t> owners_;
    std::vector<X11Connection::Subscription> subscriptions_;
    std::int32_t nextSynthetic_ = kFirstSyntheticPid;
};

}  // namespace pennik
