#pragma once

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Lifetime.h"

namespace pennik {

// The atoms every component uses, interned once when the connection opens.
enum class X11Atom : std::size_t {
    UTF8_STRING,
    COMPOUND_TEXT,
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    WM_CHANGE_STATE,
    WM_STATE,
    WM_CLIENT_LEADER,
    WM_WINDOW_ROLE,
    WM_S0,
    _NET_SUPPORTED,
    _NET_SUPPORTING_WM_CHECK,
    _NET_CLIENT_LIST,
    _NET_CLIENT_LIST_STACKING,
    _NET_ACTIVE_WINDOW,
    _NET_CLOSE_WINDOW,
    _NET_CURRENT_DESKTOP,
    _NET_NUMBER_OF_DESKTOPS,
    _NET_SHOWING_DESKTOP,
    _NET_WORKAREA,
    _NET_WM_NAME,
    _NET_WM_VISIBLE_NAME,
    _NET_WM_PID,
    _NET_WM_ICON,
    _NET_WM_DESKTOP,
    _NET_WM_STATE,
    _NET_WM_STATE_HIDDEN,
    _NET_WM_STATE_STICKY,
    _NET_WM_STATE_SKIP_TASKBAR,
    _NET_WM_STATE_SKIP_PAGER,
    _NET_WM_STATE_MODAL,
    _NET_WM_STATE_FULLSCREEN,
    _NET_WM_STATE_ABOVE,
    _NET_WM_STATE_BELOW,
    _NET_WM_STATE_DEMANDS_ATTENTION,
    _NET_WM_STATE_MAXIMIZED_VERT,
    _NET_WM_STATE_MAXIMIZED_HORZ,
    _NET_WM_WINDOW_TYPE,
    _NET_WM_WINDOW_TYPE_NORMAL,
    _NET_WM_WINDOW_TYPE_DIALOG,
    _NET_WM_WINDOW_TYPE_UTILITY,
    _NET_WM_WINDOW_TYPE_TOOLBAR,
    _NET_WM_WINDOW_TYPE_MENU,
    _NET_WM_WINDOW_TYPE_SPLASH,
    _NET_WM_WINDOW_TYPE_DOCK,
    _NET_WM_WINDOW_TYPE_DESKTOP,
    _NET_WM_WINDOW_TYPE_NOTIFICATION,
    _NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
    _NET_WM_WINDOW_TYPE_POPUP_MENU,
    _NET_WM_WINDOW_TYPE_TOOLTIP,
    _NET_WM_WINDOW_TYPE_COMBO,
    _NET_WM_WINDOW_TYPE_DND,
    _NET_WM_WINDOW_OPACITY,
    _NET_FRAME_EXTENTS,
    _NET_WM_USER_TIME,
    _GTK_APPLICATION_ID,
    _PENNIK_WAKE,  // the pump's own wake-up message
    count
};

// The extensions the backend uses, as this server offers them.
struct X11Extensions {
    bool composite = false;  // version 0.2 or later: named window pixmaps
    bool shm = false;
    bool randr = false;   // 1.2 or later: outputs and CRTCs
    bool xinput = false;  // 2.0 or later: raw events
    bool xtest = false;
    bool xkb = false;
    bool res = false;  // X-Resource 1.2 or later: the process behind a window
    std::uint8_t randrFirstEvent = 0;
    std::uint8_t xinputOpcode = 0;
    std::uint8_t xkbFirstEvent = 0;
};

// A reply or event as xcb hands it out: malloc'ed, freed with free().
struct X11Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using X11Ptr = std::unique_ptr<T, X11Free>;

// The one owner of the program's main-side connection to the X server.
//
// It opens the display, interns the atom table, checks the extensions, and
// runs an event pump: a thread that reads every event and hands it to the
// handlers subscribed for it on the main thread (through Dispatch::async).
// Requests may be sent from any thread (xcb is thread-safe); every reply is
// waited for with a bound, so a grabbed or dead server costs a time-out,
// never a hang. The key source keeps a connection of its own on its thread.
class X11Connection {
  public:
    // Nothing when the display cannot be opened (no $DISPLAY, server gone).
    static std::unique_ptr<X11Connection> open(Dispatch& dispatch,
                                               const char* displayName = nullptr);
    ~X11Connection();  // stops the pump, then disconnects
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return c_; }
    xcb_window_t root() const { return root_; }
    const xcb_screen_t& screen() const { return *screen_; }
    int screenNumber() const { return screenNumber_; }
    Dispatch& dispatch() const { return dispatch_; }
    const X11Extensions& extensions() const { return extensions_; }
    bool failed() const { return xcb_connection_has_error(c_) != 0; }

    xcb_atom_t atom(X11Atom a) const { return atoms_[static_cast<std::size_t>(a)]; }
    // Any other atom, interned on first use (bounded wait); XCB_ATOM_NONE on failure.
    xcb_atom_t intern(std::string_view name);
    // The name of an atom, for log lines; empty when unknown.
    std::string atomName(xcb_atom_t atom);

    // How long one reply may take before it counts as lost.
    static constexpr double kReplyTimeout = 0.5;

    // Wait, at most until `deadline` (monotonic seconds, see now()), for the
    // reply to request `sequence`; null on time-out, error or a dead
    // connection (the reply is then discarded). Any thread.
    void* waitReply(unsigned int sequence, double deadline, xcb_generic_error_t** error = nullptr);
    // The typed form: conn.reply(xcb_get_property_reply, cookie).
    template <class R, class C>
    X11Ptr<R> reply(R* (*)(xcb_connection_t*, C, xcb_generic_error_t**), C cookie,
                    std::optional<double> deadline = std::nullopt) {
        return X11Ptr<R>(static_cast<R*>(
            waitReply(cookie.sequence, deadline ? *deadline : now() + kReplyTimeout)));
    }
    // A checked request without a reply: its error code, 0 on success, or
    // -1 when the server did not answer in time.
    int check(xcb_void_cookie_t cookie, std::optional<double> deadline = std::nullopt);
    void flush() { xcb_flush(c_); }
    static double now();

    // Event handlers, called on the main thread. `type` is the event's
    // response type without the sent-event bit (XCB_GE_GENERIC for the
    // extension events that carry an extension opcode and event type: give
    // them as `genericExtension` / `genericType`). `window` narrows to events
    // about one window (XCB_NONE = any). Handlers may unsubscribe anyone.
    using Handler = std::function<void(const xcb_generic_event_t& event)>;
    using Subscription = std::uint64_t;
    // `early`: the handler is also given what sync() takes in, at once, ahead
    // of the others (a model that must never answer from older news).
    Subscription subscribe(std::uint8_t type, xcb_window_t window, Handler handler,
                           bool early = false);
    Subscription subscribeGeneric(std::uint8_t extension, std::uint16_t genericType,
                                  Handler handler);
    void unsubscribe(Subscription id);

    // The window an event is about (PropertyNotify's window, Map/Unmap/
    // Destroy/Configure's window, ClientMessage's window); XCB_NONE otherwise.
    static xcb_window_t eventWindow(const xcb_generic_event_t& event);

    // One round trip, then every event the server sent before its answer is
    // handed to the early handlers before this returns (the others get them
    // in their turn, in order). Main thread. False when the server did not
    // answer within the reply time-out.
    bool sync();

    // The requests this connection sent so far (read off the sequence number
    // of a no-op request, which is left out of the count). Any thread.
    std::uint64_t requestCount();

    // Called once, on the main thread, when the connection breaks from the
    // server's side (the server went away), never when this side closes it.
    // Set it on the main thread.
    std::function<void()> onLost;

    // Select more events on a window, keeping what this connection selected
    // there before (the mask is remembered per window).
    void selectInput(xcb_window_t window, std::uint32_t mask);
    void forgetWindow(xcb_window_t window);

  private:
    X11Connection(Dispatch& dispatch, xcb_connection_t* c, int screenNumber);
    bool setUp();
    void pump();
    // The main thread's turn: every queued event to its handlers.
    void drain();
    // `early`: to the early handlers only; else to all but those an event
    // was already given to early.
    void deliver(const xcb_generic_event_t& event, bool early, bool earlyDone);

    struct Entry {
        std::uint8_t type = 0;
        xcb_window_t window = XCB_NONE;
        bool early = false;
        bool generic = false;
        std::uint8_t extension = 0;
        std::uint16_t genericType = 0;
        std::shared_ptr<Handler> handler;
    };

    Dispatch& dispatch_;
    xcb_connection_t* c_;
    int screenNumber_;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t wakeWindow_ = XCB_NONE;
    std::array<xcb_atom_t, static_cast<std::size_t>(X11Atom::count)> atoms_{};
    X11Extensions extensions_;

    std::mutex mutex_;  // guards what follows
    std::map<Subscription, Entry> handlers_;
    Subscription nextId_ = 1;
    std::map<std::string, xcb_atom_t, std::less<>> interned_;
    std::map<xcb_window_t, std::uint32_t> masks_;

    // Events read by the pump, not yet handed out (main thread drains).
    struct Queued {
        std::shared_ptr<xcb_generic_event_t> event;
        bool earlyDone = false;
    };
    std::mutex queueMutex_;  // guards what follows
    std::condition_variable queued_;
    std::deque<Queued> queue_;
    bool drainPosted_ = false;
    std::uint32_t markSeen_ = 0;  // the latest sync mark the pump read
    std::uint32_t nextMark_ = 0;  // main thread
    std::atomic<std::uint64_t> samples_{0};
    std::atomic<xcb_window_t> wake_{XCB_NONE};  // wakeWindow_, for the pump

    std::atomic<bool> stopping_{false};
    std::thread pump_;
    Lifetime lifetime_;
};

}  // namespace pennik
