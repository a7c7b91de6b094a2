#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "tests/x11/fixture/TestDesktop.h"

namespace pennik::x11test {

// The client messages to the root window that ask for the focus, as the
// window manager receives them: a connection of the test's own that selects
// substructure changes on the root is sent every one of them too.
class ActivationCounter {
  public:
    explicit ActivationCounter(TestDesktop& desk) : desk_(desk) {
        c_ = xcb_connect(desk.display().c_str(), nullptr);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, desk.root(), XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~ActivationCounter() { xcb_disconnect(c_); }

    // The requests for `window` among the messages `sender` sent so far:
    // a marker sent after them on the same connection arrives after them.
    int count(X11Connection& sender, xcb_window_t window) {
        auto all = messages(sender);
        if (!all) return -1;
        const xcb_atom_t activate = desk_.atom("_NET_ACTIVE_WINDOW");
        int n = 0;
        for (const auto& m : *all)
            if (m.type == activate && m.window == window) ++n;
        return n;
    }

    // Every client message to the root that `sender` sent so far, in order (and any other
    // client's that came before the marker, but for the window manager's own);
    // nothing when the marker does not come back within the bound.
    std::optional<std::vector<xcb_client_message_event_t>> messages(X11Connection& sender) {
        const xcb_atom_t marker = desk_.atom("_PENNIK_TEST_MARK");
        const xcb_atom_t kdeChangeState = desk_.atom("_KDE_WM_CHANGE_STATE");
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = sender.root();
        ev.type = marker;
        xcb_send_event(sender.xcb(), 0, sender.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        sender.flush();
        const double deadline = X11Connection::now() + 3;
        std::vector<xcb_client_message_event_t> out;
        while (X11Connection::now() < deadline) {
            X11Ptr<xcb_generic_event_t> e(xcb_poll_for_event(c_));
            if (!e) {
                if (xcb_connection_has_error(c_)) return std::nullopt;
                pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
                poll(&fd, 1, 10);
                continue;
            }
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e.get());
            if (m->type == marker) return out;
            // openbox's own, to the windows it hides or shows as the desktop changes.
            if (m->type == kdeChangeState) continue;
            out.push_back(*m);
        }
        return std::nullopt;
    }

  private:
    TestDesktop& desk_;
    xcb_connection_t* c_;
};

}  // namespace pennik::x11test
