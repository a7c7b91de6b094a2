/*
 * Keeps a local copy of the root window's state and of the listed windows' properties, brought up
 * to date from X events instead of by reading everything again. The event handlers mark what
 * changed, or record it in pending_, and schedule one turn; apply takes the marks, sends the reads
 * together, waits for the replies, updates the shared tables and reports once if something
 * changed. Nothing is scheduled before start has run. While a window manager is being replaced,
 * windows missing from its list are kept for a time, so that a restart does not look like every
 * window closing.
 */
#include "platform/x11/X11ClientModel.h"

#include <algorithm>
#include <utility>

namespace pennik {

namespace {

// The core protocol's error code for a window id that does not exist.
constexpr std::uint8_t kBadWindow = 3;
// The property mask feeds onProperty; the structure mask brings a client's own resizes and its
// destruction.
constexpr std::uint32_t kClientMask =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// Format 0 stands for a missing reply, so callers need not test for one first.
std::uint8_t formatOf(const xcb_get_property_reply_t* r) {
    return r ? r->format : 0;
}

// A property reply, and whether the window was gone when it was asked.
struct Read {
    X11Ptr<xcb_get_property_reply_t> reply;
    bool gone = false;
};

// Waits for one reply up to the deadline. Only a BadWindow error sets gone, so a reply that is
// merely missing does not make a window count as destroyed.
Read await(X11Connection& conn, xcb_get_property_cookie_t cookie, double deadline) {
    xcb_generic_error_t* error = nullptr;
    Read r;
    r.reply.reset(
        static_cast<xcb_get_property_reply_t*>(conn.waitReply(cookie.sequence, deadline, &error)));
    if (error) {
        r.gone = error->error_code == kBadWindow;
        // xcb allocates the error with malloc and leaves it to the caller to free.
        std::free(error);
    }
    return r;
}

std::optional<std::string> textOf(const Read& r, const X11Properties::TextTypes& types) {
    const xcb_get_property_reply_t* p = r.reply.get();
    return X11Properties::text(p ? p->type : 0, formatOf(p), X11Clients::valueOf(p), types);
}

std::optional<std::uint32_t> cardinalOf(const Read& r) {
    return X11Properties::cardinal(formatOf(r.reply.get()), X11Clients::valueOf(r.reply.get()));
}

// Front to back, each window once (the first, frontmost, counts).
std::vector<xcb_window_t> frontFirst(const std::vector<std::uint32_t>& bottomToTop) {
    std::vector<xcb_window_t> out;
    out.reserve(bottomToTop.size());
    std::unordered_set<xcb_window_t> seen;
    seen.reserve(bottomToTop.size());
    // A bottom to top list of 5, 7, 5, 9 becomes 9, 5, 7: the upper 5 keeps its place and the
    // lower one is dropped.
    for (auto w = bottomToTop.rbegin(); w != bottomToTop.rend(); ++w)
        if (*w != XCB_NONE && seen.insert(*w).second) out.push_back(*w);
    return out;
}

}  // namespace

X11ClientModel::X11ClientModel(X11Connection& connection, X11Clients& clients)
    : conn_(connection), reader_(clients) {}

X11ClientModel::~X11ClientModel() {
    // The timers and subscriptions are ended here; work already queued was wrapped by
    // lifetime_.guard when it was handed over.
    if (adoptTimer_) adoptTimer_->cancel();
    if (holdTimer_) holdTimer_->cancel();
    for (auto id : subscriptions_) conn_.unsubscribe(id);
}

void X11ClientModel::start() {
    if (started_) return;
    // Substructure changes too: a client answers a ping on the root.
    conn_.selectInput(conn_.root(),
                      XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    // Keeps each subscription's id, which the destructor needs to unsubscribe.
    auto early = [this](std::uint8_t type, X11Connection::Handler handler) {
        subscriptions_.push_back(
            conn_.subscribe(type, XCB_NONE, lifetime_.guard(std::move(handler)), true));
    };
    early(XCB_PROPERTY_NOTIFY, [this](const xcb_generic_event_t& e) {
        onProperty(reinterpret_cast<const xcb_property_notify_event_t&>(e));
    });
    early(XCB_CONFIGURE_NOTIFY, [this](const xcb_generic_event_t& e) {
        onConfigure(reinterpret_cast<const xcb_configure_notify_event_t&>(e));
    });
    early(XCB_DESTROY_NOTIFY, [this](const xcb_generic_event_t& e) {
        onDestroy(reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window);
    });
    // The first turn reads every root property and is run directly, because schedule does nothing
    // until started_ is set. While started_ is false, the windows found get arrival 0, the batch
    // is not counted, and finding a manager starts no adoption period.
    rootDirty_ = kStacking | kActive | kCurrent | kCount | kShowing | kManager;
    apply();
    started_ = true;
}

// Brings the model up to date within the call instead of in a later turn. A turn that was already
// queued still runs, and finds the marks taken.
void X11ClientModel::sync() {
    conn_.sync();
    apply();
}

// Has the client list read again when no event asks for it. Both timers need this, since the end
// of a waiting period changes nothing on the server.
void X11ClientModel::recheck() {
    rootDirty_ |= kStacking;
    schedule();
}

// Goes by the list as last read, not by clients_, which may still hold windows kept over a change
// of manager. Once a manager has been seen, no window counts as managed while there is none; on a
// display that never had one, being listed is enough.
bool X11ClientModel::managed(xcb_window_t window) const {
    return (root_.manager != XCB_NONE || !everManaged_) && listedNow_.count(window) > 0;
}

// True for kAdoptWait after a new manager was found, while it may still be listing the windows it
// took over.
bool X11ClientModel::adopting() const {
    return root_.manager != XCB_NONE && conn_.dispatch().now() < adoptUntil_;
}

// Wider than adopting: it also covers the gap between two managers. While it is true, apply
// forgets no window for being absent from the list. A display that never had a manager has nothing
// to wait for.
bool X11ClientModel::holding() const {
    if (!everManaged_) return false;
    return root_.manager == XCB_NONE || conn_.dispatch().now() < adoptUntil_;
}

xcb_window_t X11ClientModel::readManager(const std::optional<std::uint32_t>& named) {
    if (!named || *named == XCB_NONE) return XCB_NONE;
    const xcb_window_t w = *named;
    // Told when it goes from here on; a killed manager leaves the root naming a window
    // that is gone.
    conn_.selectInput(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // Asked after the events were selected, so a manager that dies around now shows up either
    // here, as BadWindow, or later as a destroy event.
    Read r =
        await(conn_,
              xcb_get_property(conn_.xcb(), 0, w, conn_.atom(X11Atom::_NET_SUPPORTING_WM_CHECK),
                               XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
              X11Connection::now() + X11Connection::kReplyTimeout);
    if (r.gone || !r.reply) {
        conn_.forgetWindow(w);
        return XCB_NONE;
    }
    return w;
}

// The result points into clients_, so do not hold it past a turn or event that may forget the
// window.
const X11ClientModel::Client* X11ClientModel::find(xcb_window_t window) const {
    auto it = clients_.find(window);
    return it == clients_.end() ? nullptr : &it->second;
}

// setPid and forget remove a set when it becomes empty, so a process whose last window went gives
// null, not an empty set.
const std::unordered_set<xcb_window_t>* X11ClientModel::windowsOf(std::int32_t pid) const {
    auto it = byPid_.find(pid);
    return it == byPid_.end() ? nullptr : &it->second;
}

// Notes only which property changed and leaves the value to apply. Ten title changes before the
// next turn therefore cost one read of the title.
void X11ClientModel::onProperty(const xcb_property_notify_event_t& e) {
    const xcb_atom_t a = e.atom;
    auto is = [&](X11Atom known) { return a == conn_.atom(known); };
    if (e.window == conn_.root()) {
        std::uint32_t bit = 0;
        if (is(X11Atom::_NET_CLIENT_LIST_STACKING) || is(X11Atom::_NET_CLIENT_LIST))
            bit = kStacking;
        else if (is(X11Atom::_NET_ACTIVE_WINDOW))
            bit = kActive;
        else if (is(X11Atom::_NET_CURRENT_DESKTOP))
            bit = kCurrent;
        else if (is(X11Atom::_NET_NUMBER_OF_DESKTOPS))
            bit = kCount;
        else if (is(X11Atom::_NET_SHOWING_DESKTOP))
            bit = kShowing;
        else if (is(X11Atom::_NET_SUPPORTING_WM_CHECK))
            bit = kManager;
        if (!bit) return;
        rootDirty_ |= bit;
        schedule();
        return;
    }
    if (!clients_.count(e.window)) return;  // read whole once it is in the list
    // Class, process id, type, leader and transient parent share kOwner: a change to one of them
    // has apply read the window whole through reader_, which gives process, class and type
    // together.
    std::uint32_t bit = 0;
    if (a == XCB_ATOM_WM_NAME || is(X11Atom::_NET_WM_NAME))
        bit = kName;
    else if (is(X11Atom::_NET_WM_STATE))
        bit = kState;
    else if (is(X11Atom::_NET_WM_DESKTOP))
        bit = kDesktop;
    else if (is(X11Atom::_NET_FRAME_EXTENTS))
        bit = kExtents;
    else if (a == XCB_ATOM_WM_CLASS || is(X11Atom::_NET_WM_PID) ||
             is(X11Atom::_NET_WM_WINDOW_TYPE) || is(X11Atom::WM_CLIENT_LEADER) ||
             a == XCB_ATOM_WM_TRANSIENT_FOR)
        bit = kOwner;
    else if (is(X11Atom::_NET_WM_ICON)) {
        // Read again when a tile asks for it.
        if (icons_.erase(e.window)) {
            pending_.any = true;
            schedule();
        }
        return;
    }
    if (!bit) return;
    dirty_[e.window] |= bit;
    schedule();
}

void X11ClientModel::onConfigure(const xcb_configure_notify_event_t& e) {
    if (e.event != e.window) return;  // a frame's, seen on the root
    auto it = clients_.find(e.window);
    if (it == clients_.end()) return;
    Client& c = it->second;
    // A plain move ends here, since only the size is kept. The event carries the new size itself,
    // so no property has to be read and the change goes straight into pending_.
    if (c.width == e.width && c.height == e.height) return;
    c.width = e.width;
    c.height = e.height;
    pending_.any = true;
    schedule();
}

void X11ClientModel::onDestroy(xcb_window_t window) {
    if (window != XCB_NONE && window == root_.manager) {
        // The window manager went. Its id may come back with the next one, which is then
        // a new manager all the same.
        conn_.forgetWindow(window);
        root_.manager = XCB_NONE;
        // Ends an adoption period still running. holding stays true all the same, because there is
        // no manager now.
        adoptUntil_ = 0;
        pending_.any = true;
        // Another manager may have named itself already, so the next turn reads the property
        // again.
        rootDirty_ |= kManager;
        schedule();
    }
    // A destroy can be reported both through the root and through the window's own selection; the
    // second report finds nothing and stops here.
    if (!clients_.count(window)) return;
    forget(window, pending_);  // and out of the stacking order in the turn
    schedule();
}

void X11ClientModel::schedule() {
    // One queued turn serves all the marks made before it runs, so a burst of events does not
    // queue a burst of turns.
    if (scheduled_ || !started_) return;
    scheduled_ = true;
    // After the events already queued: they make one turn.
    conn_.dispatch().async(lifetime_.guard([this] { apply(); }));
}

// The one way to change a listed client's process, as it keeps byPid_ in step. It files the window
// by client.window, which must be set before.
void X11ClientModel::setPid(Client& client, std::int32_t pid) {
    if (client.pid == pid) return;
    if (auto it = byPid_.find(client.pid); it != byPid_.end()) {
        it->second.erase(client.window);
        if (it->second.empty()) byPid_.erase(it);
    }
    client.pid = pid;
    byPid_[pid].insert(client.window);
}

void X11ClientModel::applyState(Client& c, const std::vector<std::uint32_t>& atoms) {
    // The property lists every state that is on, so a state not named is off. Clearing all three
    // first also makes an empty list turn them all off.
    c.hidden = c.sticky = c.skipTaskbar = false;
    for (std::uint32_t a : atoms) {
        // A zero entry must not match a known atom that is itself XCB_ATOM_NONE.
        if (a == XCB_ATOM_NONE) continue;
        if (a == conn_.atom(X11Atom::_NET_WM_STATE_HIDDEN)) c.hidden = true;
        if (a == conn_.atom(X11Atom::_NET_WM_STATE_STICKY)) c.sticky = true;
        if (a == conn_.atom(X11Atom::_NET_WM_STATE_SKIP_TASKBAR)) c.skipTaskbar = true;
    }
}

// Removes the window from every table keyed by window or process. The stacking order and
// listedNow_ are left to apply. It erases from clients_, so it must not be called from inside a
// loop over that map.
void X11ClientModel::forget(xcb_window_t window, Changes& changes) {
    auto it = clients_.find(window);
    if (it == clients_.end()) return;
    if (auto p = byPid_.find(it->second.pid); p != byPid_.end()) {
        p->second.erase(window);
        if (p->second.empty()) byPid_.erase(p);
    }
    // The whole record moves into the changes, since listeners can no longer find the window by
    // its id. The process id was used above, before the move.
    changes.gone.push_back(std::move(it->second));
    changes.any = true;
    clients_.erase(it);
    dirty_.erase(window);
    icons_.erase(window);
    held_.erase(window);
    conn_.forgetWindow(window);
}

void X11ClientModel::add(const X11Client& r, std::uint64_t arrival) {
    Client c;
    c.window = r.window;
    c.wmClass = r.wmClass;
    c.type = r.type;
    c.hidden = r.hidden;
    c.sticky = r.sticky;
    c.skipTaskbar = r.skipTaskbar;
    c.desktop = r.desktop;
    c.width = static_cast<int>(r.content.width());
    c.height = static_cast<int>(r.content.height());
    // The frame's borders are worked out from the two rectangles. Content of 800 by 600 at (101,
    // 120) in a frame of 802 by 621 at (100, 100) gives left 1, top 20, right 802 - 800 - 1 = 1
    // and bottom 621 - 600 - 20 = 1.
    c.extents.left = static_cast<int>(r.content.minX() - r.frame.minX());
    c.extents.top = static_cast<int>(r.content.minY() - r.frame.minY());
    c.extents.right = static_cast<int>(r.frame.width() - r.content.width()) - c.extents.left;
    c.extents.bottom = static_cast<int>(r.frame.height() - r.content.height()) - c.extents.top;
    c.arrival = arrival;
    auto [it, fresh] = clients_.insert_or_assign(r.window, std::move(c));
    (void)fresh;
    // Starts from 0 so that setPid sees a difference and files the window under its process.
    it->second.pid = 0;
    setPid(it->second, r.pid);
}

// One turn of the model, in an order that matters: property reads are sent, then the root's
// replies taken with the manager first, then the clients' properties, then the list with its new
// and missing windows, and last the stacking order and the other root values. Each step relies on
// the tables the earlier ones left.
void X11ClientModel::apply() {
    scheduled_ = false;
    // A turn cannot run inside another: a call made from beforeReads, say through sync, returns
    // here and leaves its marks in place.
    if (applying_) return;
    applying_ = true;
    xcb_connection_t* x = conn_.xcb();
    const xcb_window_t rootWindow = conn_.root();
    auto get = [&](xcb_window_t w, xcb_atom_t a, std::uint32_t length) {
        return xcb_get_property(x, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
    };
    auto rootGet = [&](X11Atom a, std::uint32_t length) {
        return get(rootWindow, conn_.atom(a), length);
    };
    const auto textWords = static_cast<std::uint32_t>(X11Properties::kMaxTextBytes);
    // The marks are taken before the reads are sent. A change that comes in afterwards sets a new
    // mark and gets its own read, instead of being wiped with the old ones.
    const std::uint32_t rootDirty = std::exchange(rootDirty_, 0);
    auto dirty = std::exchange(dirty_, {});
    Changes changes = std::exchange(pending_, {});

    if (beforeReads) beforeReads();
    // One round for the root and the properties that changed.
    std::optional<xcb_get_property_cookie_t> stacking, active, current, count, showing, manager;
    if (rootDirty & kStacking)
        stacking = rootGet(X11Atom::_NET_CLIENT_LIST_STACKING,
                           static_cast<std::uint32_t>(X11Properties::kMaxListEntries));
    if (rootDirty & kActive) active = rootGet(X11Atom::_NET_ACTIVE_WINDOW, 1);
    if (rootDirty & kCurrent) current = rootGet(X11Atom::_NET_CURRENT_DESKTOP, 1);
    if (rootDirty & kCount) count = rootGet(X11Atom::_NET_NUMBER_OF_DESKTOPS, 1);
    if (rootDirty & kShowing) showing = rootGet(X11Atom::_NET_SHOWING_DESKTOP, 1);
    if (rootDirty & kManager) manager = rootGet(X11Atom::_NET_SUPPORTING_WM_CHECK, 1);
    struct Pending {
        xcb_window_t window;
        std::uint32_t bits;
        // A cookie is filled in only when its bit is set, so it must be awaited under the same
        // test.
        xcb_get_property_cookie_t netName{}, wmName{}, state{}, desktop{}, extents{};
    };
    std::vector<Pending> reads;
    std::vector<xcb_window_t> reread;  // whole windows: their owner may have changed
    reads.reserve(dirty.size());
    for (auto& [w, bits] : dirty) {
        if (!clients_.count(w)) continue;
        if (bits & kOwner) reread.push_back(w);
        Pending p{w, bits};
        if (bits & kName) {
            p.netName = get(w, conn_.atom(X11Atom::_NET_WM_NAME), textWords);
            p.wmName = get(w, XCB_ATOM_WM_NAME, textWords);
        }
        if (bits & kState) p.state = get(w, conn_.atom(X11Atom::_NET_WM_STATE), 64);
        if (bits & kDesktop) p.desktop = get(w, conn_.atom(X11Atom::_NET_WM_DESKTOP), 1);
        if (bits & kExtents) p.extents = get(w, conn_.atom(X11Atom::_NET_FRAME_EXTENTS), 4);
        reads.push_back(p);
    }
    // One deadline for the whole round, as the requests are already under way together. A silent
    // server then costs one reply time-out here, not one for each property.
    double deadline = X11Connection::now() + X11Connection::kReplyTimeout;
    const X11Properties::TextTypes types = reader_.textTypes();

    // Unset means the list was not asked for or not answered, and the known windows then stand. An
    // empty list that was really read is something else: it can remove windows.
    std::optional<std::vector<xcb_window_t>> order;
    if (stacking) {
        Read r = await(conn_, *stacking, deadline);
        if (r.reply)
            order = frontFirst(X11Properties::cardinals(formatOf(r.reply.get()),
                                                        X11Clients::valueOf(r.reply.get())));
    }
    // Gives nothing both for a property that was not asked for and for one that could not be read,
    // and the code at the end of the turn then keeps the old value. The manager differs: nothing
    // readable counts as no manager.
    auto rootCardinal = [&](std::optional<xcb_get_property_cookie_t>& cookie) {
        return cookie ? cardinalOf(await(conn_, *cookie, deadline)) : std::nullopt;
    };
    const auto activeNow = rootCardinal(active);
    const auto currentNow = rootCardinal(current);
    const auto countNow = rootCardinal(count);
    const auto showingNow = rootCardinal(showing);
    if (manager) {
        // Before the client list: a list the new manager empties is read as its start.
        const xcb_window_t now = readManager(rootCardinal(manager));
        if (now != root_.manager) {
            root_.manager = now;
            if (now != XCB_NONE) everManaged_ = true;
            changes.any = true;
            adoptUntil_ = 0;
            // At the first turn there are no windows from an earlier manager to wait for, so the
            // period starts only for a manager that appears later.
            if (now != XCB_NONE && started_) {
                adoptUntil_ = conn_.dispatch().now() + kAdoptWait;
                // A second new manager within the period gets a full period of its own.
                if (adoptTimer_) adoptTimer_->cancel();
                // What it has not listed by then is gone for good.
                adoptTimer_ = conn_.dispatch().after(kAdoptWait, lifetime_.guard([this] {
                    adoptTimer_ = nullptr;
                    adoptUntil_ = 0;
                    recheck();
                }));
            }
        }
    }

    // Every reply asked for is taken before the window's fate is looked at, so none is left queued
    // in xcb for a window that is already forgotten.
    for (Pending& p : reads) {
        auto it = clients_.find(p.window);
        bool gone = false;
        auto take = [&](xcb_get_property_cookie_t cookie) {
            Read r = await(conn_, cookie, deadline);
            gone = gone || r.gone;
            return r;
        };
        Read netName, wmName, state, desktop, extents;
        if (p.bits & kName) {
            netName = take(p.netName);
            wmName = take(p.wmName);
        }
        if (p.bits & kState) state = take(p.state);
        if (p.bits & kDesktop) desktop = take(p.desktop);
        if (p.bits & kExtents) extents = take(p.extents);
        if (it == clients_.end()) continue;
        // One BadWindow among the replies is enough. The window also leaves reread, so the whole
        // read below does not ask for it again.
        if (gone) {
            forget(p.window, changes);
            std::erase(reread, p.window);
            continue;
        }
        Client& c = it->second;
        if (p.bits & kName) {
            auto n = textOf(netName, types), w = textOf(wmName, types);
            if (n != c.netName || w != c.wmName) changes.any = true;
            c.netName = std::move(n);
            c.wmName = std::move(w);
        }
        if (p.bits & kState) {
            const bool hidden = c.hidden, sticky = c.sticky, skip = c.skipTaskbar;
            applyState(c, X11Properties::cardinals(formatOf(state.reply.get()),
                                                   X11Clients::valueOf(state.reply.get()), 64));
            if (hidden != c.hidden || sticky != c.sticky || skip != c.skipTaskbar)
                changes.any = true;
        }
        if (p.bits & kDesktop) {
            auto d = cardinalOf(desktop);
            if (d != c.desktop) changes.any = true;
            c.desktop = d;
        }
        if (p.bits & kExtents) {
            auto e = X11Properties::frameExtents(formatOf(extents.reply.get()),
                                                 X11Clients::valueOf(extents.reply.get()));
            // A window without the property counts as having no frame, with all four borders 0.
            X11Properties::Extents now = e.value_or(X11Properties::Extents{});
            if (now.left != c.extents.left || now.right != c.extents.right ||
                now.top != c.extents.top || now.bottom != c.extents.bottom)
                changes.any = true;
            c.extents = now;
        }
    }

    // The client list: only the windows that are new are read, the gone ones forgotten.
    std::vector<xcb_window_t> fresh;
    if (order) {
        std::unordered_set<xcb_window_t> listed(order->begin(), order->end());
        std::vector<xcb_window_t> gone;
        // While holding, absent windows stay in clients_, yet the order and listedNow_ below still
        // follow the new list, and newly listed windows are still added.
        if (!holding()) {
            const double now = conn_.dispatch().now();
            std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> left;
            for (auto& [w, c] : clients_) {
                if (listed.count(w)) continue;
                // A window already held is not asked about again. When its time is up it goes,
                // even if it is still on screen.
                if (auto h = held_.find(w); h != held_.end()) {
                    if (now >= h->second) gone.push_back(w);
                    continue;
                }
                // The requests are all sent before the first reply is awaited, so many missing
                // windows still cost about one round trip.
                left.emplace_back(w, xcb_get_window_attributes(x, w));
            }
            // A window closed is destroyed or withdrawn (unmapped); one still on screen was
            // let go by a manager on its way out, which may empty its list before its check
            // window goes: kept a while for the next one.
            const double by = X11Connection::now() + X11Connection::kReplyTimeout;
            for (auto& [w, cookie] : left) {
                auto a = conn_.reply(xcb_get_window_attributes_reply, cookie, by);
                // No reply counts as gone too. An unmapped window is forgotten even though its id
                // may still exist; if it is listed again later, it is read as a new one.
                if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) {
                    gone.push_back(w);
                    continue;
                }
                held_[w] = now + kAdoptWait;
            }
        }
        // Done after the loop, because forget erases from the map the loop was walking.
        for (xcb_window_t w : gone) forget(w, changes);
        // Being listed again ends a hold, so a later absence starts a new period instead of using
        // up the old one.
        for (xcb_window_t w : *order) held_.erase(w);
        // One timer serves all the held windows, set for the earliest end. With holds ending at 12
        // and 15 and the time now 10, it fires after 2 seconds; the recheck drops the first
        // window, comes back here and sets it again for the remaining 3.
        if (!held_.empty() && !holdTimer_) {
            double first = held_.begin()->second;
            for (auto& [w, until] : held_) first = std::min(first, until);
            const double in = std::max(0.0, first - conn_.dispatch().now());
            holdTimer_ = conn_.dispatch().after(in, lifetime_.guard([this] {
                holdTimer_ = nullptr;
                recheck();
            }));
        }
        for (xcb_window_t w : *order)
            if (!clients_.count(w)) fresh.push_back(w);
    }
    if (!fresh.empty() || !reread.empty()) {
        // New windows and those whose owner may have changed go to the reader in one call.
        std::vector<xcb_window_t> whole = fresh;
        whole.insert(whole.end(), reread.begin(), reread.end());
        // Told of every change from here on, so that what is read now stays true.
        for (xcb_window_t w : fresh) conn_.selectInput(w, kClientMask);
        // The names apart, to know which of the two a title came from.
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> names;
        names.reserve(fresh.size());
        for (xcb_window_t w : fresh)
            names.emplace_back(get(w, conn_.atom(X11Atom::_NET_WM_NAME), textWords),
                               get(w, XCB_ATOM_WM_NAME, textWords));
        std::vector<X11Client> read = reader_.read(whole);
        deadline = X11Connection::now() + X11Connection::kReplyTimeout;
        std::unordered_map<xcb_window_t, const X11Client*> byWindow;
        for (const X11Client& r : read) byWindow.emplace(r.window, &r);
        // The number this batch will have: each window added sets changes.any, so batches_ is
        // raised before listeners are called. With batches_ at 4 the windows get 5, and onChanged
        // sees 5. Windows found at start get 0.
        const std::uint64_t arrival = started_ ? batches_ + 1 : 0;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            // Both names are taken before the window is looked up, so a window that vanished
            // leaves no reply behind.
            Read n = await(conn_, names[i].first, deadline);
            Read w = await(conn_, names[i].second, deadline);
            auto found = byWindow.find(fresh[i]);
            if (found == byWindow.end()) continue;  // gone meanwhile
            add(*found->second, arrival);
            Client& c = clients_.at(fresh[i]);
            c.netName = textOf(n, types);
            c.wmName = textOf(w, types);
            changes.appeared.push_back(fresh[i]);
            changes.any = true;
        }
        for (xcb_window_t w : reread) {
            auto found = byWindow.find(w);
            auto it = clients_.find(w);
            if (it == clients_.end()) continue;
            // A window missing from the reader's answer is treated as gone, like one that gave
            // BadWindow above.
            if (found == byWindow.end()) {
                forget(w, changes);
                continue;
            }
            Client& c = it->second;
            const X11Client& r = *found->second;
            if (r.pid != c.pid || r.type != c.type || r.wmClass.className != c.wmClass.className ||
                r.wmClass.instance != c.wmClass.instance)
                changes.any = true;
            // Only process, type and class are taken over; titles, state, desktop, borders and
            // size have their own marks or events.
            setPid(c, r.pid);
            c.type = r.type;
            c.wmClass = r.wmClass;
        }
    }
    if (order) {
        // A listed window that vanished before it could be read is not in clients_. Leaving it out
        // means that each window in the order can be found in the model.
        std::erase_if(*order, [&](xcb_window_t w) { return !clients_.count(w); });
        if (*order != root_.frontToBack) changes.any = true;
        root_.frontToBack = std::move(*order);
        listedNow_ =
            std::unordered_set<xcb_window_t>(root_.frontToBack.begin(), root_.frontToBack.end());
    } else if (!changes.gone.empty()) {
        // No new list was read in this turn, but a destroyed window must still leave the old order
        // and listedNow_.
        std::unordered_set<xcb_window_t> goneNow;
        for (const Client& c : changes.gone) {
            goneNow.insert(c.window);
            listedNow_.erase(c.window);
        }
        std::erase_if(root_.frontToBack, [&](xcb_window_t w) { return goneNow.count(w) > 0; });
    }

    // The window manager clears the active window for a moment on every focus change.
    if (activeNow) root_.activeCleared = *activeNow == XCB_NONE;
    // A cleared value leaves root_.active at the last window and does not by itself call
    // listeners. Going from A through none to B is thus reported as one activation of B, and from
    // A through none back to A as no activation.
    if (activeNow && *activeNow != XCB_NONE && *activeNow != root_.active) {
        root_.active = *activeNow;
        changes.activated = true;
        changes.any = true;
    }
    if (currentNow && *currentNow != root_.currentDesktop) {
        root_.currentDesktop = *currentNow;
        changes.any = true;
    }
    // A count of 0 is taken as 1, so there is at least one desktop.
    if (countNow && std::max<std::uint32_t>(1, *countNow) != root_.desktops) {
        root_.desktops = std::max<std::uint32_t>(1, *countNow);
        changes.any = true;
    }
    if (showingNow && (*showingNow != 0) != root_.showingDesktop) {
        root_.showingDesktop = *showingNow != 0;
        changes.any = true;
    }
    // Reset before onChanged, so that a listener may call sync and get a full turn.
    applying_ = false;
    // A property written again with the same value ends here: listeners are not called and the
    // batch number stays.
    if (!changes.any) return;
    if (started_) ++batches_;
    if (onChanged) onChanged(changes);
}

std::optional<Image> X11ClientModel::icon(xcb_window_t window, int wanted) {
    if (auto it = icons_.find(window); it != icons_.end()) return it->second;
    // An unlisted window is not cached, since forget, which clears the cache entry, works only for
    // windows in clients_.
    if (!clients_.count(window)) return std::nullopt;
    // This waits for the server within the call, but only the first time for a window.
    auto r =
        conn_.reply(xcb_get_property_reply,
                    xcb_get_property(conn_.xcb(), 0, window, conn_.atom(X11Atom::_NET_WM_ICON),
                                     XCB_ATOM_CARDINAL, 0,
                                     static_cast<std::uint32_t>(X11Properties::kMaxIconWords)));
    std::optional<Image> image;
    if (r) image = X11Properties::icon(r->format, X11Clients::valueOf(r.get()), wanted);
    // Having no icon is remembered as well, so such a window is not asked on every draw. A change
    // of _NET_WM_ICON or the end of the window clears the entry.
    icons_[window] = image;
    return image;
}

}  // namespace pennik
