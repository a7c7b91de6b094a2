#include "platform/x11/X11Clients.h"

#include <signal.h>
#include <xcb/res.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <unordered_set>

namespace pennik {

namespace {

std::uint8_t formatOf(const xcb_get_property_reply_t* r) {
    return r ? r->format : 0;
}

bool processExists(std::int32_t pid) {
    if (pid <= 0) return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::span<const std::uint8_t> X11Clients::valueOf(const xcb_get_property_reply_t* r) {
    if (!r || r->type == XCB_ATOM_NONE) return {};
    int length = xcb_get_property_value_length(r);
    if (length <= 0) return {};
    return {static_cast<const std::uint8_t*>(xcb_get_property_value(r)),
            static_cast<std::size_t>(length)};
}

X11Clients::X11Clients(X11Connection& connection) : conn_(connection) {
    // What a window keeps is forgotten when it changes or the window goes, early: a
    // model that syncs reads the window again at once.
    subscriptions_.push_back(conn_.subscribe(
        XCB_PROPERTY_NOTIFY, XCB_NONE,
        [this](const xcb_generic_event_t& e) {
            auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(&e);
            const bool owner = p->atom == XCB_ATOM_WM_CLASS ||
                               p->atom == conn_.atom(X11Atom::_NET_WM_PID) ||
                               p->atom == conn_.atom(X11Atom::WM_CLIENT_LEADER);
            if (owner || p->atom == conn_.atom(X11Atom::_NET_WM_WINDOW_TYPE) ||
                p->atom == XCB_ATOM_WM_TRANSIENT_FOR) {
                std::lock_guard lock(mutex_);
                fixed_.erase(p->window);
                if (owner) owners_.erase(p->window);
            }
        },
        true));
    subscriptions_.push_back(conn_.subscribe(
        XCB_DESTROY_NOTIFY, XCB_NONE,
        [this](const xcb_generic_event_t& e) {
            auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(&e);
            std::lock_guard lock(mutex_);
            fixed_.erase(d->window);
            owners_.erase(d->window);
        },
        true));
}

X11Clients::~X11Clients() {
    for (auto id : subscriptions_) conn_.unsubscribe(id);
}

X11WindowType X11Clients::typeOf(const std::vector<std::uint32_t>& atoms, bool transient) const {
    const std::pair<X11Atom, X11WindowType> known[] = {
        {X11Atom::_NET_WM_WINDOW_TYPE_NORMAL, X11WindowType::normal},
        {X11Atom::_NET_WM_WINDOW_TYPE_DIALOG, X11WindowType::dialog},
        {X11Atom::_NET_WM_WINDOW_TYPE_UTILITY, X11WindowType::utility},
        {X11Atom::_NET_WM_WINDOW_TYPE_TOOLBAR, X11WindowType::toolbar},
        {X11Atom::_NET_WM_WINDOW_TYPE_SPLASH, X11WindowType::splash},
        {X11Atom::_NET_WM_WINDOW_TYPE_MENU, X11WindowType::menu},
        {X11Atom::_NET_WM_WINDOW_TYPE_DROPDOWN_MENU, X11WindowType::menu},
        {X11Atom::_NET_WM_WINDOW_TYPE_POPUP_MENU, X11WindowType::menu},
        {X11Atom::_NET_WM_WINDOW_TYPE_COMBO, X11WindowType::menu},
        {X11Atom::_NET_WM_WINDOW_TYPE_DOCK, X11WindowType::dock},
        {X11Atom::_NET_WM_WINDOW_TYPE_DESKTOP, X11WindowType::desktop},
        {X11Atom::_NET_WM_WINDOW_TYPE_NOTIFICATION, X11WindowType::notification},
        {X11Atom::_NET_WM_WINDOW_TYPE_TOOLTIP, X11WindowType::tooltip},
        {X11Atom::_NET_WM_WINDOW_TYPE_DND, X11WindowType::dnd},
    };
    // The first type this program knows wins; none known is a normal window, or a dialog when
    // it is transient for another, as the hints say.
    for (std::uint32_t a : atoms)
        for (auto& [atom, kind] : known)
            if (a != XCB_ATOM_NONE && a == conn_.atom(atom)) return kind;
    return transient ? X11WindowType::dialog : X11WindowType::normal;
}

X11Properties::TextTypes X11Clients::textTypes() const {
    return {conn_.atom(X11Atom::UTF8_STRING), XCB_ATOM_STRING, conn_.atom(X11Atom::COMPOUND_TEXT)};
}

std::optional<X11RootState> X11Clients::root() {
    xcb_connection_t* c = conn_.xcb();
    const xcb_window_t root = conn_.root();
    auto get = [&](X11Atom a, std::uint32_t length) {
        return xcb_get_property(c, 0, root, conn_.atom(a), XCB_GET_PROPERTY_TYPE_ANY, 0, length);
    };
    auto stacking = get(X11Atom::_NET_CLIENT_LIST_STACKING,
                        static_cast<std::uint32_t>(X11Properties::kMaxListEntries));
    auto active = get(X11Atom::_NET_ACTIVE_WINDOW, 1);
    auto current = get(X11Atom::_NET_CURRENT_DESKTOP, 1);
    auto count = get(X11Atom::_NET_NUMBER_OF_DESKTOPS, 1);
    auto showing = get(X11Atom::_NET_SHOWING_DESKTOP, 1);
    const double deadline = X11Connection::now() + X11Connection::kReplyTimeout;
    auto rs = conn_.reply(xcb_get_property_reply, stacking, deadline);
    auto ra = conn_.reply(xcb_get_property_reply, active, deadline);
    auto rc = conn_.reply(xcb_get_property_reply, current, deadline);
    auto rn = conn_.reply(xcb_get_property_reply, count, deadline);
    auto rsh = conn_.reply(xcb_get_property_reply, showing, deadline);
    if (!rs) return std::nullopt;  // no answer at all: the list is not available
    X11RootState state;
    state.stacking = X11Properties::cardinals(formatOf(rs.get()), valueOf(rs.get()));
    state.active = X11Properties::cardinal(formatOf(ra.get()), valueOf(ra.get())).value_or(0);
    state.currentDesktop =
        X11Properties::cardinal(formatOf(rc.get()), valueOf(rc.get())).value_or(0);
    state.desktops = std::max<std::uint32_t>(
        1, X11Properties::cardinal(formatOf(rn.get()), valueOf(rn.get())).value_or(1));
    state.showingDesktop =
        X11Properties::cardinal(formatOf(rsh.get()), valueOf(rsh.get())).value_or(0) != 0;
    return state;
}

std::vector<X11Client> X11Clients::read(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = conn_.xcb();
    struct Pending {
        xcb_get_property_cookie_t netName, state, desktop, extents, opacity;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_window_attributes_cookie_t attributes;
        // What a window keeps for its life: asked only when not known yet.
        std::optional<Fixed> fixed;
        xcb_get_property_cookie_t pid{}, cls{}, type{}, transient{};
        std::optional<xcb_res_query_client_ids_cookie_t> owner;
    };
    const bool res = conn_.extensions().res;
    const auto textWords = static_cast<std::uint32_t>(X11Properties::kMaxTextBytes);
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t w : windows) {
        auto get = [&](xcb_atom_t a, std::uint32_t length) {
            return xcb_get_property(c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
        };
        Pending p{
            .netName = get(conn_.atom(X11Atom::_NET_WM_NAME), textWords),
            .state = get(conn_.atom(X11Atom::_NET_WM_STATE), 64),
            .desktop = get(conn_.atom(X11Atom::_NET_WM_DESKTOP), 1),
            .extents = get(conn_.atom(X11Atom::_NET_FRAME_EXTENTS), 4),
            .opacity = get(conn_.atom(X11Atom::_NET_WM_WINDOW_OPACITY), 1),
            .geometry = xcb_get_geometry(c, w),
            .position = xcb_translate_coordinates(c, w, conn_.root(), 0, 0),
            .attributes = xcb_get_window_attributes(c, w),
            .fixed = std::nullopt,
            .owner = std::nullopt,
        };
        {
            std::lock_guard lock(mutex_);
            if (auto it = fixed_.find(w); it != fixed_.end()) p.fixed = it->second;
        }
        if (!p.fixed) {
            // Told of every change from here on, so what is read now can be kept.
            conn_.selectInput(w, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            p.pid = get(conn_.atom(X11Atom::_NET_WM_PID), 1);
            p.cls = get(XCB_ATOM_WM_CLASS, 128);
            p.type = get(conn_.atom(X11Atom::_NET_WM_WINDOW_TYPE), 32);
            p.transient = get(XCB_ATOM_WM_TRANSIENT_FOR, 1);
            if (res) {
                // The server knows which local process made the window.
                xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                p.owner = xcb_res_query_client_ids(c, 1, &spec);
            }
        }
        pending.push_back(p);
    }
    // One bound for the whole read: a server that stops answering costs it once.
    const double deadline = X11Connection::now() + X11Connection::kReplyTimeout;
    const X11Properties::TextTypes types = textTypes();
    std::vector<X11Client> out;
    out.reserve(windows.size());
    std::vector<std::pair<std::size_t, bool>> second;  // index in out, wants WM_NAME
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Pending& p = pending[i];
        auto prop = [&](xcb_get_property_cookie_t cookie) {
            return conn_.reply(xcb_get_property_reply, cookie, deadline);
        };
        auto netName = prop(p.netName), state = prop(p.state), desktop = prop(p.desktop),
             extents = prop(p.extents), opacity = prop(p.opacity);
        auto geometry = conn_.reply(xcb_get_geometry_reply, p.geometry, deadline);
        auto position = conn_.reply(xcb_translate_coordinates_reply, p.position, deadline);
        auto attributes = conn_.reply(xcb_get_window_attributes_reply, p.attributes, deadline);
        Fixed fixed;
        if (p.fixed) {
            fixed = *p.fixed;
        } else {
            auto pid = prop(p.pid), cls = prop(p.cls), type = prop(p.type),
                 transient = prop(p.transient);
            if (p.owner)
                if (auto r = conn_.reply(xcb_res_query_client_ids_reply, *p.owner, deadline)) {
                    auto it = xcb_res_query_client_ids_ids_iterator(r.get());
                    for (; it.rem; xcb_res_client_id_value_next(&it))
                        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                            it.data->length >= 4)
                            fixed.serverPid = *xcb_res_client_id_value_value(it.data);
                }
            if (cls && cls->format == 8) fixed.wmClass = X11Properties::wmClass(valueOf(cls.get()));
            fixed.netPid = X11Properties::cardinal(formatOf(pid.get()), valueOf(pid.get()));
            const bool isTransient =
                X11Properties::cardinal(formatOf(transient.get()), valueOf(transient.get()))
                    .value_or(XCB_NONE) != XCB_NONE;
            fixed.type =
                typeOf(X11Properties::cardinals(formatOf(type.get()), valueOf(type.get()), 32),
                       isTransient);
        }
        if (!geometry || !position || !attributes) continue;  // gone meanwhile
        if (!p.fixed) {
            std::lock_guard lock(mutex_);
            fixed_.insert_or_assign(windows[i], fixed);
        }

        X11Client client;
        client.window = windows[i];
        auto title = X11Properties::text(netName ? netName->type : 0, formatOf(netName.get()),
                                         valueOf(netName.get()), types);
        if (title) client.title = std::move(*title);
        const bool needsName = !title;
        client.wmClass = fixed.wmClass;
        client.type = fixed.type;
        for (std::uint32_t a :
             X11Properties::cardinals(formatOf(state.get()), valueOf(state.get()), 64)) {
            if (a == XCB_ATOM_NONE) continue;
            if (a == conn_.atom(X11Atom::_NET_WM_STATE_HIDDEN)) client.hidden = true;
            if (a == conn_.atom(X11Atom::_NET_WM_STATE_STICKY)) client.sticky = true;
            if (a == conn_.atom(X11Atom::_NET_WM_STATE_SKIP_TASKBAR)) client.skipTaskbar = true;
            if (a == conn_.atom(X11Atom::_NET_WM_STATE_MODAL)) client.modal = true;
            if (a == conn_.atom(X11Atom::_NET_WM_STATE_DEMANDS_ATTENTION))
                client.demandsAttention = true;
        }
        client.desktop = X11Properties::cardinal(formatOf(desktop.get()), valueOf(desktop.get()));
        if (auto o = X11Properties::cardinal(formatOf(opacity.get()), valueOf(opacity.get())))
            client.alpha = static_cast<double>(*o) / 0xFFFFFFFFu;

        client.content = Rect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        client.frame = client.content;
        if (auto e = X11Properties::frameExtents(formatOf(extents.get()), valueOf(extents.get())))
            client.frame = Rect(client.content.minX() - e->left, client.content.minY() - e->top,
                                client.content.width() + e->left + e->right,
                                client.content.height() + e->top + e->bottom);
        client.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        client.netPid = fixed.netPid;
        client.serverPid = fixed.serverPid;
        out.push_back(std::move(client));
        if (needsName) second.push_back({out.size() - 1, true});
    }

    // A second round, only for what few windows need: WM_NAME where there is
    // no _NET_WM_NAME; the client leader where no process is known.
    struct Later {
        std::size_t index;
        bool wantsName = false, wantsLeader = false;
        xcb_get_property_cookie_t name{}, leader{};
    };
    std::vector<Later> later;
    std::vector<std::size_t> slot(out.size(), SIZE_MAX);
    for (auto& [index, wantsName] : second) {
        slot[index] = later.size();
        later.push_back(Later{index, wantsName});
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const X11Client& cl = out[i];
        const bool known = (cl.serverPid && *cl.serverPid > 0) ||
                           (cl.netPid && processExists(static_cast<std::int32_t>(*cl.netPid)));
        if (known) continue;
        if (slot[i] == SIZE_MAX) {
            slot[i] = later.size();
            later.push_back(Later{i});
        }
        later[slot[i]].wantsLeader = true;
    }
    for (Later& l : later) {
        const xcb_window_t w = out[l.index].window;
        if (l.wantsName)
            l.name = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                      textWords);
        if (l.wantsLeader)
            l.leader = xcb_get_property(c, 0, w, conn_.atom(X11Atom::WM_CLIENT_LEADER),
                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
    }
    for (Later& l : later) {
        X11Client& cl = out[l.index];
        if (l.wantsName) {
            auto name = conn_.reply(xcb_get_property_reply, l.name, deadline);
            auto title = X11Properties::text(name ? name->type : 0, formatOf(name.get()),
                                             valueOf(name.get()), types);
            if (title) cl.title = std::move(*title);
        }
        if (l.wantsLeader) {
            auto leader = conn_.reply(xcb_get_property_reply, l.leader, deadline);
            cl.leader =
                X11Properties::cardinal(formatOf(leader.get()), valueOf(leader.get())).value_or(0);
        }
    }
    for (X11Client& cl : out) {
        cl.pid = resolvePid(cl.serverPid, cl.netPid, cl);
        cl.syntheticPid = isSynthetic(cl.pid);
    }
    std::lock_guard lock(mutex_);
    for (const X11Client& cl : out) owners_.insert_or_assign(cl.window, cl.pid);
    return out;
}

std::optional<std::int32_t> X11Clients::knownOwner(xcb_window_t window) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(window);
    if (it == owners_.end()) return std::nullopt;
    return it->second;
}

std::optional<X11Client> X11Clients::read(xcb_window_t window) {
    auto one = read(std::vector<xcb_window_t>{window});
    if (one.empty()) return std::nullopt;
    return std::move(one.front());
}

namespace {

// Front to back, each window once: a client list may name a window twice,
// and the first (frontmost) counts.
std::vector<xcb_window_t> frontFirst(const std::vector<xcb_window_t>& stacking) {
    std::vector<xcb_window_t> unique;
    unique.reserve(stacking.size());
    std::unordered_set<xcb_window_t> seen;
    seen.reserve(stacking.size());
    for (auto w = stacking.rbegin(); w != stacking.rend(); ++w)
        if (*w != XCB_NONE && seen.insert(*w).second) unique.push_back(*w);
    return unique;
}

}  // namespace

std::optional<std::vector<X11Client>> X11Clients::frontToBack(X11RootState* stateOut) {
    auto state = root();
    if (!state) return std::nullopt;
    if (stateOut) *stateOut = *state;
    return read(frontFirst(state->stacking));
}

std::optional<std::vector<X11Client>> X11Clients::frontToBackOf(std::int32_t pid,
                                                                X11RootState* stateOut) {
    auto state = root();
    if (!state) return std::nullopt;
    if (stateOut) *stateOut = *state;
    std::vector<xcb_window_t> order = frontFirst(state->stacking);
    {
        std::lock_guard lock(mutex_);
        std::erase_if(order, [&](xcb_window_t w) {
            auto it = owners_.find(w);
            return it != owners_.end() && it->second != pid;
        });
    }
    std::vector<X11Client> out = read(order);
    std::erase_if(out, [&](const X11Client& c) { return c.pid != pid; });
    return out;
}

std::int32_t X11Clients::resolvePid(std::optional<std::uint32_t> serverPid,
                                    std::optional<std::uint32_t> netPid, const X11Client& client) {
    // What the server saw beats what the client wrote: any client can put any
    // number in _NET_WM_PID.
    if (serverPid && *serverPid > 0 && *serverPid < static_cast<std::uint32_t>(kFirstSyntheticPid))
        return static_cast<std::int32_t>(*serverPid);
    if (netPid && *netPid > 0 && *netPid < static_cast<std::uint32_t>(kFirstSyntheticPid) &&
        processExists(static_cast<std::int32_t>(*netPid)))
        return static_cast<std::int32_t>(*netPid);
    if (client.leader != XCB_NONE) return synthetic("leader " + std::to_string(client.leader));
    if (!client.wmClass.className.empty()) return synthetic("class " + client.wmClass.className);
    return synthetic("window " + std::to_string(client.window));
}

std::int32_t X11Clients::synthetic(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = synthetic_.find(key);
    if (it != synthetic_.end()) return it->second;
    std::int32_t id = nextSynthetic_++;
    synthetic_.emplace(key, id);
    keys_.emplace(id, key);
    return id;
}

std::string X11Clients::syntheticKey(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(pid);
    return it == keys_.end() ? std::string() : it->second;
}

}  // namespace pennik
