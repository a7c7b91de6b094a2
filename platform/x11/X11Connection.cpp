/*
 * Runs one XCB connection with a single reading thread. open() connects and setUp() starts the
 * pump, which then reads the socket, so a bounded wait only polls for what has arrived. The pump
 * queues events and posts drain() to the dispatch, where handlers run; sync() lets early handlers
 * see queued events sooner, and a flag on the event keeps drain() from giving it to them twice.
 * queueMutex_ guards the queue and the sync marks, mutex_ the handlers, masks and interned atoms,
 * and neither is held while a handler runs.
 */
#include "platform/x11/X11Connection.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include "platform/x11/XcbXkb.h"

#include <chrono>
#include <cstring>

namespace pennik {

namespace {

// The order must be that of X11Atom, as setUp() stores the atom of the i-th name at atoms_[i]. The
// assertion below compares the counts alone, so two swapped names would still compile.
constexpr const char* kAtomNames[] = {
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "WM_CLIENT_LEADER",
    "WM_WINDOW_ROLE",
    "WM_S0",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_CLOSE_WINDOW",
    "_NET_CURRENT_DESKTOP",
    "_NET_NUMBER_OF_DESKTOPS",
    "_NET_SHOWING_DESKTOP",
    "_NET_WORKAREA",
    "_NET_WM_NAME",
    "_NET_WM_VISIBLE_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_DEMANDS_ATTENTION",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_USER_TIME",
    "_GTK_APPLICATION_ID",
    "_PENNIK_WAKE",
};
static_assert(std::size(kAtomNames) == static_cast<std::size_t>(X11Atom::count));

}  // namespace

// Seconds on a clock that never jumps with the system time. Deadlines are absolute values of it,
// so several waits can share one.
double X11Connection::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<X11Connection> X11Connection::open(Dispatch& dispatch, const char* displayName) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(displayName, &screen);
    if (!c) return nullptr;
    // xcb_connect reports a failure through a connection in an error state, which still has to be
    // disconnected to be freed.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11Connection> conn(new X11Connection(dispatch, c, screen));
    if (!conn->setUp()) return nullptr;
    return conn;
}

X11Connection::X11Connection(Dispatch& dispatch, xcb_connection_t* c, int screenNumber)
    : dispatch_(dispatch), c_(c), screenNumber_(screenNumber) {}

// False when the screen does not exist, the atoms do not arrive or the connection breaks. A
// missing extension is no failure; its flag is simply not set.
bool X11Connection::setUp() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Stepping past the last screen leaves rem at 0: screen 1 of a server with one screen ends
    // here with false.
    for (int i = 0; it.rem && i < screenNumber_; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    screen_ = it.data;
    root_ = screen_->root;

    // The pump reads from here on, so that bounded waits see their replies.
    pump_ = std::thread([this] { pump(); });

    // Prefetching sends the extension queries without waiting, so seven of them cost about one
    // round trip instead of one each when present() asks below.
    xcb_prefetch_extension_data(c_, &xcb_composite_id);
    xcb_prefetch_extension_data(c_, &xcb_shm_id);
    xcb_prefetch_extension_data(c_, &xcb_randr_id);
    xcb_prefetch_extension_data(c_, &xcb_input_id);
    xcb_prefetch_extension_data(c_, &xcb_test_id);
    xcb_prefetch_extension_data(c_, &xcb_xkb_id);
    xcb_prefetch_extension_data(c_, &xcb_res_id);

    // Every atom in one round trip.
    std::array<xcb_intern_atom_cookie_t, static_cast<std::size_t>(X11Atom::count)> cookies;
    for (std::size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])),
                                     kAtomNames[i]);
    flush();
    // One deadline for the atoms and all the version queries below together, not for each of them.
    double deadline = now() + 2 * kReplyTimeout;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        auto r = reply(xcb_intern_atom_reply, cookies[i], deadline);
        atoms_[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    // With only_if_exists at 0 the server creates an unknown atom, so a missing one means the
    // request got no good reply. This one stands for the whole batch; others may stay
    // XCB_ATOM_NONE.
    if (atom(X11Atom::_NET_WM_NAME) == XCB_ATOM_NONE) return false;

    // Null for an absent extension. The data belongs to the connection and must not be freed.
    auto present = [&](xcb_extension_t* ext) {
        const xcb_query_extension_reply_t* d = xcb_get_extension_data(c_, ext);
        return d && d->present ? d : nullptr;
    };
    if (auto d = present(&xcb_composite_id)) {
        auto v = reply(xcb_composite_query_version_reply, xcb_composite_query_version(c_, 0, 4),
                       deadline);
        // Version 0.4 passes by its minor number, 1.0 by its major one, and 0.1 is refused.
        extensions_.composite = v && (v->major_version > 0 || v->minor_version >= 2);
        (void)d;
    }
    if (present(&xcb_shm_id)) {
        auto v = reply(xcb_shm_query_version_reply, xcb_shm_query_version(c_), deadline);
        extensions_.shm = v != nullptr;
    }
    if (auto d = present(&xcb_randr_id)) {
        auto v = reply(xcb_randr_query_version_reply, xcb_randr_query_version(c_, 1, 5), deadline);
        extensions_.randr = v && (v->major_version > 1 || v->minor_version >= 2);
        // The server assigns extension event numbers at run time, so subscribers must count from
        // this base.
        extensions_.randrFirstEvent = d->first_event;
    }
    if (auto d = present(&xcb_input_id)) {
        auto v =
            reply(xcb_input_xi_query_version_reply, xcb_input_xi_query_version(c_, 2, 2), deadline);
        extensions_.xinput = v && v->major_version >= 2;
        // XInput 2 events all come as generic events told apart by this opcode; it is what
        // subscribeGeneric() takes as the extension.
        extensions_.xinputOpcode = d->major_opcode;
    }
    if (present(&xcb_test_id)) {
        auto v = reply(xcb_test_get_version_reply, xcb_test_get_version(c_, 2, 2), deadline);
        extensions_.xtest = v != nullptr;
    }
    if (present(&xcb_res_id)) {
        auto v = reply(xcb_res_query_version_reply, xcb_res_query_version(c_, 1, 2), deadline);
        // 1.2 brought the query for a client's process id; 1.0 is refused.
        extensions_.res = v && (v->server_major > 1 || v->server_minor >= 2);
    }
    if (auto d = present(&xcb_xkb_id)) {
        auto v = reply(xcb_xkb_use_extension_reply, xcb_xkb_use_extension(c_, 1, 0), deadline);
        extensions_.xkb = v && v->supported;
        extensions_.xkbFirstEvent = d->first_event;
    }

    // A window of our own that the pump's wake-up message goes to.
    wakeWindow_ = xcb_generate_id(c_);
    // Never mapped here: it serves only as an address for messages. An input-only window needs
    // depth 0, which copying from the parent passes.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The pump is already running, so it reads this atomic and not wakeWindow_, which this thread
    // has just written.
    wake_.store(wakeWindow_, std::memory_order_release);
    flush();
    return !failed();
}

X11Connection::~X11Connection() {
    // Set before the message goes out; otherwise the pump could take it for a sync mark and go
    // back to waiting.
    stopping_ = true;
    if (pump_.joinable()) {
        if (!failed() && wakeWindow_ != XCB_NONE) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = wakeWindow_;
            ev.type = atom(X11Atom::_PENNIK_WAKE);
            // With an empty event mask the server sends the event to the client that created the
            // window, which is this one.
            xcb_send_event(c_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&ev));
            flush();
        }
        pump_.join();
    }
    // Only after the join, as the pump uses c_ until it returns.
    xcb_disconnect(c_);
}

void X11Connection::pump() {
    while (true) {
        xcb_generic_event_t* raw = xcb_wait_for_event(c_);
        if (!raw) {
            // The connection broke; waits now fail at once.
            {
                // Taking the lock keeps the notification from falling between a waiter's test of
                // failed() and its sleep, where it would be lost.
                std::lock_guard lock(queueMutex_);
                queued_.notify_all();
            }
            if (!stopping_)
                dispatch_.async(lifetime_.guard([this] {
                    if (onLost) onLost();
                }));
            return;
        }
        // Shared, because sync() may be delivering the event while the queue still holds it.
        std::shared_ptr<xcb_generic_event_t> ev(raw, X11Free{});
        // The top bit marks events made by SendEvent: our own client message arrives as 161, and
        // 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
        std::uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(raw);
            if (m->window != XCB_NONE && m->window == wake_.load(std::memory_order_acquire)) {
                if (stopping_) return;
                // A sync mark: everything the server sent before it is queued now.
                std::lock_guard lock(queueMutex_);
                markSeen_ = m->data.data32[0];
                queued_.notify_all();
                continue;
            }
        }
        if (type == 0) continue;  // errors of unchecked requests: nothing waits for them
        bool post = false;
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(Queued{std::move(ev)});
            // One drain serves a whole burst: three events queued before it runs post it once.
            post = !drainPosted_;
            drainPosted_ = true;
        }
        if (post) dispatch_.async(lifetime_.guard([this] { drain(); }));
    }
}

void X11Connection::drain() {
    {
        std::lock_guard lock(queueMutex_);
        // Cleared before the queue is emptied. An event that comes in meanwhile posts another
        // drain, which at worst finds nothing; cleared afterwards, that event could be left with
        // no drain to deliver it.
        drainPosted_ = false;
    }
    while (true) {
        Queued next;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return;
            // Taken off the queue before delivery and delivered without the lock, so a handler may
            // call sync() and the pump can go on queueing.
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        deliver(*next.event, false, next.earlyDone);
    }
}

// False when the mark did not come back in time or the connection broke. After a timeout the
// events queued so far still go to the early handlers.
bool X11Connection::sync() {
    if (failed()) return false;
    const std::uint32_t mark = ++nextMark_;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = wakeWindow_;
    ev.type = atom(X11Atom::_PENNIK_WAKE);
    ev.data.data32[0] = mark;
    xcb_send_event(c_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    flush();
    bool answered;
    {
        std::unique_lock lock(queueMutex_);
        answered = queued_.wait_for(lock, std::chrono::duration<double>(kReplyTimeout), [&] {
            // The signed difference survives wrap-around: for mark 5, a seen 4 gives -1 and waits,
            // 7 gives 2 and passes, and mark 0xFFFFFFFF is met by 0 with 1. A later caller's mark
            // therefore also satisfies an earlier wait.
            return static_cast<std::int32_t>(markSeen_ - mark) >= 0 || failed();
        });
        answered = answered && !failed();
    }
    // What came before the mark (and maybe a little after) goes to the early
    // handlers now; a handler may queue more, which waits for its turn.
    std::size_t i = 0;
    while (true) {
        std::shared_ptr<xcb_generic_event_t> event;
        {
            std::lock_guard lock(queueMutex_);
            while (i < queue_.size() && queue_[i].earlyDone) ++i;
            if (i >= queue_.size()) break;
            // Flagged under the lock before the handlers run, so a nested sync() skips this event.
            // It stays queued for drain(), which owes it to the other handlers.
            queue_[i].earlyDone = true;
            event = queue_[i].event;
        }
        deliver(*event, true, false);
    }
    return answered;
}

// The sequence number of a no-op counts the requests so far, less the no-ops sent for counting.
// With samples_ at 0, ten requests give 11 - 1 = 10; three more give 15 - 2 = 13. It waits for no
// reply.
std::uint64_t X11Connection::requestCount() {
    const std::uint64_t sequence = xcb_no_operation(c_).sequence;
    return sequence - ++samples_;
}

// The window the event is about, not the one it was selected on: for a new child, the child and
// not its parent. A subscription to the root's id thus misses its children's events; XCB_NONE
// catches them.
xcb_window_t X11Connection::eventWindow(const xcb_generic_event_t& event) {
    auto* e = &event;
    switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY:
            return reinterpret_cast<const xcb_property_notify_event_t*>(e)->window;
        case XCB_MAP_NOTIFY:
            return reinterpret_cast<const xcb_map_notify_event_t*>(e)->window;
        case XCB_UNMAP_NOTIFY:
            return reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window;
        case XCB_DESTROY_NOTIFY:
            return reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window;
        case XCB_CONFIGURE_NOTIFY:
            return reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window;
        case XCB_CREATE_NOTIFY:
            return reinterpret_cast<const xcb_create_notify_event_t*>(e)->window;
        case XCB_REPARENT_NOTIFY:
            return reinterpret_cast<const xcb_reparent_notify_event_t*>(e)->window;
        case XCB_CLIENT_MESSAGE:
            return reinterpret_cast<const xcb_client_message_event_t*>(e)->window;
        default:
            // Other types reach only handlers subscribed with XCB_NONE as their window.
            return XCB_NONE;
    }
}

void X11Connection::deliver(const xcb_generic_event_t& ev, bool early, bool earlyDone) {
    std::uint8_t type = ev.response_type & 0x7f;
    xcb_window_t window = eventWindow(ev);
    bool generic = type == XCB_GE_GENERIC;
    auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(&ev);
    std::vector<std::shared_ptr<Handler>> due;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, e] : handlers_) {
            // An early pass takes early handlers alone. The normal pass takes everyone, or only
            // the others if the early pass has already happened.
            if (early ? !e.early : (earlyDone && e.early)) continue;
            if (generic) {
                if (e.generic && e.extension == ge->extension && e.genericType == ge->event_type)
                    due.push_back(e.handler);
            } else if (!e.generic && e.type == type &&
                       (e.window == XCB_NONE || e.window == window)) {
                due.push_back(e.handler);
            }
        }
    }
    // Called outside the lock, so handlers may subscribe and unsubscribe. The shared pointers keep
    // a handler alive if it is removed meanwhile; it still gets this event.
    for (auto& h : due) (*h)(ev);
}

// Only registers the handler; the server sends most window events only after selectInput() has
// asked for them. XCB_NONE matches any window.
X11Connection::Subscription X11Connection::subscribe(std::uint8_t type, xcb_window_t window,
                                                     Handler handler, bool early) {
    std::lock_guard lock(mutex_);
    Subscription id = nextId_++;
    handlers_[id] = Entry{.type = static_cast<std::uint8_t>(type & 0x7f),
                          .window = window,
                          .early = early,
                          .handler = std::make_shared<Handler>(std::move(handler))};
    return id;
}

// Matching ignores the window, so the handler must tell windows apart from the event itself.
X11Connection::Subscription X11Connection::subscribeGeneric(std::uint8_t extension,
                                                            std::uint16_t genericType,
                                                            Handler handler) {
    std::lock_guard lock(mutex_);
    Subscription id = nextId_++;
    handlers_[id] = Entry{.type = XCB_GE_GENERIC,
                          .generic = true,
                          .extension = extension,
                          .genericType = genericType,
                          .handler = std::make_shared<Handler>(std::move(handler))};
    return id;
}

void X11Connection::unsubscribe(Subscription id) {
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
}

// The server replaces a client's whole mask each time, so the union is sent: 0x400000 and later
// 0x20000 goes out as 0x420000. Bits already selected cost no request, and nothing is flushed
// here.
void X11Connection::selectInput(xcb_window_t window, std::uint32_t mask) {
    std::uint32_t all;
    {
        std::lock_guard lock(mutex_);
        std::uint32_t& m = masks_[window];
        if ((m | mask) == m) return;
        m |= mask;
        all = m;
    }
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &all);
}

// For a window that is gone. If its id were used again, the old mask would make selectInput() skip
// a request the new window needs.
void X11Connection::forgetWindow(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    masks_.erase(window);
}

// Null on an error, a timeout or a broken connection. The caller frees the reply, and the error
// too if it asked for one.
void* X11Connection::waitReply(unsigned int sequence, double deadline,
                               xcb_generic_error_t** error) {
    if (error) *error = nullptr;
    xcb_flush(c_);
    // The pump thread does the reading; this only looks for what it read.
    // Replies usually come within tens of microseconds and a batch streams
    // in quickly, so a spin first, then short naps until the deadline.
    int round = 0;
    while (true) {
        void* r = nullptr;
        xcb_generic_error_t* e = nullptr;
        // Polled before the deadline is looked at, so a reply already here is still picked up when
        // earlier waits of a batch have used up the time.
        if (xcb_poll_for_reply(c_, sequence, &r, &e)) {
            if (e) {
                if (error)
                    *error = e;
                else
                    std::free(e);
            }
            return r;
        }
        if (now() >= deadline) {
            // Tells xcb to drop the reply if it comes late, as nobody will collect it.
            xcb_discard_reply(c_, sequence);
            return nullptr;
        }
        // Rounds 1 to 199 yield, 200 to 999 nap for 10 microseconds and later ones for 100.
        if (++round < 200)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(round < 1000 ? 10 : 100));
    }
}

// 0 when the request succeeded, the X error code when it failed (3 for a bad window), -1 when no
// answer came. The cookie must come from a checked request; errors of others go to the event
// queue.
int X11Connection::check(xcb_void_cookie_t cookie, std::optional<double> deadline) {
    // A later request with a reply: once it is answered, the first one's error
    // (if any) is already here and xcb_request_check returns without waiting.
    auto sync = xcb_get_input_focus(c_);
    auto r = reply(xcb_get_input_focus_reply, sync, deadline);
    if (!r) {
        if (!failed()) xcb_discard_reply(c_, cookie.sequence);
        return -1;
    }
    X11Ptr<xcb_generic_error_t> e(xcb_request_check(c_, cookie));
    return e ? e->error_code : 0;
}

// The lock is not held during the round trip. Two threads may ask for the same name at once; both
// get the same atom and emplace keeps the first entry. A failure is not cached, so the next call
// asks again.
xcb_atom_t X11Connection::intern(std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        auto it = interned_.find(name);
        if (it != interned_.end()) return it->second;
    }
    auto r = reply(xcb_intern_atom_reply,
                   xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    if (!r) return XCB_ATOM_NONE;
    std::lock_guard lock(mutex_);
    interned_.emplace(std::string(name), r->atom);
    return r->atom;
}

// Empty for an unknown atom or no reply. The name in the reply has no terminating zero, hence the
// explicit length.
std::string X11Connection::atomName(xcb_atom_t a) {
    auto r = reply(xcb_get_atom_name_reply, xcb_get_atom_name(c_, a));
    if (!r) return {};
    return std::string(xcb_get_atom_name_name(r.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

}  // namespace pennik
