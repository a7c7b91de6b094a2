/*
 * Keeps the window manager's client list and root state as last read, and turns the differences
 * between two reads into listener calls. X events lead to refresh() or read(). The latter fetches
 * on a background queue and hands the result to the main thread, where apply() swaps it in and
 * compares it with the old state. The flags reading_, again_ and full_ keep it to one read at a
 * time and remember what the next one must cover. The constructor subscribes before its own first
 * read, so a change during that read still leads to another.
 */
#include "platform/x11/X11Watcher.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace pennik {

X11Watcher::X11Watcher(X11Clients& clients, Dispatch& dispatch)
    : reader_(clients), dispatch_(dispatch) {
    X11Connection& conn = reader_.connection();
    conn.selectInput(conn.root(),
                     XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    auto changed = lifetime_.guard([this](const xcb_generic_event_t&) { refresh(); });
    auto rootChanged = lifetime_.guard([this] { read(); });
    // Root and client properties both arrive here, because the subscription below names no window.
    // A client property outside this list causes no read, so one that the listeners come to depend
    // on has to be added.
    auto rootProperty = [this, changed, rootChanged](const xcb_generic_event_t& e) {
        auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(&e);
        X11Connection& c = reader_.connection();
        if (p->window != c.root()) {
            // A client's: only what the list shows.
            const xcb_atom_t a = p->atom;
            if (a == c.atom(X11Atom::_NET_WM_NAME) || a == XCB_ATOM_WM_NAME ||
                a == c.atom(X11Atom::_NET_WM_STATE) || a == c.atom(X11Atom::WM_STATE) ||
                a == c.atom(X11Atom::_NET_WM_DESKTOP) || a == c.atom(X11Atom::_NET_WM_PID) ||
                a == c.atom(X11Atom::_NET_WM_WINDOW_TYPE) || a == XCB_ATOM_WM_CLASS)
                changed(e);
            return;
        }
        // A changed client list needs the full read; the others concern only order, focus or
        // desktops. If one of them is handled first when a window is new, restacked() finds the
        // unknown window and the full read follows from there.
        const xcb_atom_t a = p->atom;
        if (a == c.atom(X11Atom::_NET_CLIENT_LIST))
            changed(e);
        else if (a == c.atom(X11Atom::_NET_CLIENT_LIST_STACKING) ||
                 a == c.atom(X11Atom::_NET_ACTIVE_WINDOW) ||
                 a == c.atom(X11Atom::_NET_CURRENT_DESKTOP) ||
                 a == c.atom(X11Atom::_NET_NUMBER_OF_DESKTOPS) ||
                 a == c.atom(X11Atom::_NET_SHOWING_DESKTOP))
            rootChanged();
    };
    subscriptions_.push_back(conn.subscribe(XCB_PROPERTY_NOTIFY, XCB_NONE, rootProperty));
    for (std::uint8_t type : {XCB_MAP_NOTIFY, XCB_UNMAP_NOTIFY, XCB_DESTROY_NOTIFY})
        subscriptions_.push_back(conn.subscribe(type, XCB_NONE, changed));
    conn.flush();

    X11RootState state;
    // If this fails, full_ is still true and generation_ still 0: the next event reads every
    // client, and that read then counts as the first.
    auto first = reader_.frontToBack(&state);
    if (first) apply(std::move(*first), state);
}

X11Watcher::~X11Watcher() {
    for (auto id : subscriptions_) reader_.connection().unsubscribe(id);
}

void X11Watcher::addListener(Listener listener) {
    listeners_.push_back(std::move(listener));
    if (listeners_.back().updated) listeners_.back().updated();
}

// The pointer leads into clients_ and holds only until the next apply() replaces that vector.
const X11Client* X11Watcher::find(xcb_window_t window) const {
    auto it = index_.find(window);
    return it == index_.end() ? nullptr : &clients_[it->second];
}

// The set drops duplicates and sorts; apply() relies on the ascending order for its binary
// searches.
std::vector<std::int32_t> X11Watcher::processes() const {
    std::set<std::int32_t> pids;
    for (const X11Client& c : clients_) pids.insert(c.pid);
    return {pids.begin(), pids.end()};
}

const X11Client* X11Watcher::active() const {
    return find(lastActive_);
}

void X11Watcher::refresh() {
    full_ = true;
    read();
}

void X11Watcher::read() {
    if (reading_) {
        again_ = true;
        return;
    }
    reading_ = true;
    // Taken and cleared before the read starts, so a refresh() during it sets full_ afresh and the
    // follow-up read covers every client.
    const bool full = full_;
    full_ = false;
    X11Clients& reader = reader_;
    Dispatch& dispatch = dispatch_;
    auto done = lifetime_.guard([this, full](std::optional<std::vector<X11Client>> clients,
                                             std::optional<X11RootState> root) {
        reading_ = false;
        if (!full && root) {
            clients = restacked(root->stacking);
            if (!clients) full_ = again_ = true;  // another set of windows: read them
        }
        // A failed read changes nothing; the next change asks again, for everything.
        if (clients && root)
            apply(std::move(*clients), *root);
        else if (full)
            full_ = true;
        // Several changes during one read end in a single further read. The flag is cleared first,
        // since read() may have to set it again.
        if (again_) {
            again_ = false;
            read();
        }
    });
    dispatch.background(QoS::utility, [&reader, &dispatch, done, full] {
        std::optional<std::vector<X11Client>> clients;
        std::optional<X11RootState> root;
        if (full) {
            X11RootState state;
            clients = reader.frontToBack(&state);
            if (clients) root = state;
        } else {
            root = reader.root();
        }
        dispatch.async([done, clients = std::move(clients), root = std::move(root)]() mutable {
            done(std::move(clients), std::move(root));
        });
    });
}

std::optional<std::vector<X11Client>> X11Watcher::restacked(
    const std::vector<xcb_window_t>& stacking) const {
    std::vector<X11Client> out;
    out.reserve(clients_.size());
    std::unordered_set<xcb_window_t> seen;
    seen.reserve(stacking.size());
    // The property lists windows bottom to top, so it is walked backwards. With A, B and C known,
    // a stacking of C, B, A gives A, B, C; one of B, A gives two of three and fails the size check
    // below.
    for (auto w = stacking.rbegin(); w != stacking.rend(); ++w) {
        if (*w == XCB_NONE || !seen.insert(*w).second) continue;
        const X11Client* known = find(*w);
        if (!known) return std::nullopt;
        out.push_back(*known);
    }
    if (out.size() != clients_.size()) return std::nullopt;
    return out;
}

void X11Watcher::apply(std::vector<X11Client> clients, X11RootState root) {
    std::map<xcb_window_t, std::size_t> index;
    for (std::size_t i = 0; i < clients.size(); ++i) index.emplace(clients[i].window, i);
    // Has to come before clients_ is moved from, or every process would look new.
    const std::vector<std::int32_t> beforePids = processes();
    const std::vector<X11Client> before = std::move(clients_);
    const std::map<xcb_window_t, std::size_t> beforeIndex = std::move(index_);
    const X11RootState beforeRoot = root_;
    clients_ = std::move(clients);
    index_ = std::move(index);
    root_ = root;
    // Only applied reads count, so this is true for the first one that succeeds, whenever that is.
    const bool first = generation_++ == 0;
    watchClients();
    auto each = [&](auto member, auto&&... args) {
        for (const Listener& l : listeners_)
            if (l.*member) (l.*member)(args...);
    };
    // There is nothing to compare with yet: listeners get no created or processAppeared calls,
    // just updated, and take the windows from clients().
    if (first) {
        if (root.active != XCB_NONE && find(root.active)) lastActive_ = root.active;
        each(&Listener::updated);
        return;
    }
    // New processes are told before their windows, and gone ones after their last window was
    // reported destroyed, so a listener can keep per-process state around its windows.
    const std::vector<std::int32_t> pids = processes();
    for (std::int32_t pid : pids)
        if (!std::binary_search(beforePids.begin(), beforePids.end(), pid))
            each(&Listener::processAppeared, pid);
    for (const X11Client& c : clients_) {
        auto was = beforeIndex.find(c.window);
        if (was == beforeIndex.end()) {
            each(&Listener::created, c);
            continue;
        }
        const X11Client& old = before[was->second];
        if (old.hidden != c.hidden) each(&Listener::minimized, c, c.hidden);
        if (old.title != c.title) each(&Listener::titleChanged, c);
    }
    for (const X11Client& old : before)
        if (!index_.count(old.window)) {
            reader_.connection().forgetWindow(old.window);
            each(&Listener::destroyed, old);
        }
    for (std::int32_t pid : beforePids)
        if (!std::binary_search(pids.begin(), pids.end(), pid)) each(&Listener::processGone, pid);
    if (root.currentDesktop != beforeRoot.currentDesktop)
        each(&Listener::desktopChanged, root.currentDesktop);
    // An active window that is not in the list leaves lastActive_ alone, so it is still reported
    // once a later read lists it. The previous pid comes from the old list, as that window may
    // have gone in this very read. If focus goes from window 7 (pid 100) to none and then to 9,
    // the middle read reports nothing and the last gives previousPid 100.
    if (root.active != XCB_NONE && root.active != lastActive_) {
        if (const X11Client* now = find(root.active)) {
            std::int32_t previousPid = 0;
            if (auto was = beforeIndex.find(lastActive_); was != beforeIndex.end())
                previousPid = before[was->second].pid;
            lastActive_ = root.active;
            X11Client copy = *now;
            each(&Listener::activated, copy, previousPid);
        }
    }
    each(&Listener::updated);
}

// Runs on each applied read to take in new windows. The root's substructure mask reports only its
// direct children, while a window manager usually puts clients inside frames, so each client needs
// its own structure mask.
void X11Watcher::watchClients() {
    X11Connection& conn = reader_.connection();
    for (const X11Client& c : clients_)
        conn.selectInput(c.window,
                         XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    conn.flush();
}

}  // namespace pennik
