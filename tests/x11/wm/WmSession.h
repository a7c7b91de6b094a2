#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixture/ChildProcess.h"
#include "tests/x11/fixture/SessionBus.h"

namespace pennik::x11test {

// One window manager as a user's session runs it, for one test: Xvfb on a free display,
// a private session bus, a fresh $HOME (with $XDG_CONFIG_HOME and $XDG_RUNTIME_DIR in
// it) for this process and every child, the settings service the window manager reads
// from on that bus, and the window manager itself. start() returns once the service owns
// its bus name and the window manager has set _NET_SUPPORTING_WM_CHECK with the expected
// _NET_WM_NAME. Everything ends with this object.
//
//   auto s = WmSession::start({.windowManager = {"xfwm4"}, .service = {xfconfd},
//                              .busName = "org.xfce.Xfconf", .netWmName = "Xfwm4", .env = {}},
//                             &why);
class WmSession {
  public:
    struct Spec {
        std::vector<std::string> windowManager;
        std::vector<std::string> service;  // empty: none
        std::string busName;
        std::string netWmName;
        // Environment for the window manager and the tools, set before anything starts.
        std::vector<std::pair<std::string, std::string>> env;
    };
    static std::unique_ptr<WmSession> start(const Spec& spec, std::string* why);
    ~WmSession();
    WmSession(const WmSession&) = delete;
    WmSession& operator=(const WmSession&) = delete;

    xcb_connection_t* xcb() const { return c_; }
    xcb_window_t root() const { return root_; }
    const std::string& home() const { return home_; }

    // Re-checks `condition` after every event on the test's connection, and at least
    // every few milliseconds, up to `bound` seconds.
    bool waitFor(const std::function<bool()>& condition, double bound);
    // Whether a core passive grab of `keycode` with `mods` on the root succeeds for a
    // client (it is let go at once).
    bool canGrab(std::uint8_t keycode, std::uint16_t mods);
    // The same through XInput 2 for every master keyboard: it fails where another client
    // holds an XInput 2 grab of the chord, which a core grab does not see.
    bool canGrabXi2(std::uint8_t keycode, std::uint16_t mods);
    xcb_atom_t atom(const char* name);
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* property);
    std::vector<xcb_atom_t> clientList() { return cardinals(root_, "_NET_CLIENT_LIST"); }
    xcb_window_t activeWindow();
    std::string windowManagerName();
    // A plain top-level window, mapped and waited for in the client list.
    xcb_window_t openWindow();

  private:
    WmSession() = default;

    std::string folder_;
    std::string home_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<SessionBus> bus_;
    std::unique_ptr<ChildProcess> service_;
    std::unique_ptr<ChildProcess> wm_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

}  // namespace pennik::x11test
