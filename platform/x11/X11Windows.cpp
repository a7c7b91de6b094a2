#include "platform/x11/X11Windows.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/ScreenOf.h"

namespace pennik {

namespace {

const std::string kCategory = "app";
constexpr std::uint8_t kBadWindow = 3;

}  // namespace

// Open-alone on its way: the windows it minimised, until they are put away,
// then the end of show-desktop.
struct X11Windows::Alone {
    DesktopWindow window;
    std::unordered_set<xcb_window_t> waiting;  // minimised, not yet seen put away
    std::int64_t hid = 0, minimized = 0;
    bool ending = false;  // show-desktop asked to end
    double since = 0;     // the start of the current wait
    TaskHandle timer;
};

X11Windows::X11Windows(Parts parts)
    : parts_(std::move(parts)),
      conn_(parts_.connection),
      model_(parts_.model),
      facts_(model_, parts_.entries, parts_.selfPid, parts_.selfName) {
    facts_.setPixelRatio(parts_.pixelRatio);
    model_.onChanged = [this](const X11ClientModel::Changes& c) { changed(c); };
}

X11Windows::~X11Windows() {
    if (pongs_) conn_.unsubscribe(pongs_);
    for (auto& [stamp, ping] : pings_)
        if (ping.timer) ping.timer->cancel();
    if (alone_ && alone_->timer) alone_->timer->cancel();
    cancel(waiting_);
    cancel(expecting_);
}

void X11Windows::cancel(std::optional<Focusing>& f) {
    if (f && f->timer) f->timer->cancel();
    f.reset();
}

void X11Windows::start() {
    pingAtom_ = conn_.intern("_NET_WM_PING");
    allowedAtom_ = conn_.intern("_NET_WM_ALLOWED_ACTIONS");
    closeActionAtom_ = conn_.intern("_NET_WM_ACTION_CLOSE");
    // A client answers a ping on the root (the model selects substructure changes there).
    pongs_ = conn_.subscribe(XCB_CLIENT_MESSAGE, conn_.root(),
                             lifetime_.guard([this](const xcb_generic_event_t& e) {
                                 pong(reinterpret_cast<const xcb_client_message_event_t&>(e));
                             }));
    model_.start();
    // Until the user focuses anything, the stacking order is the best guess, the windows of
    // the desktop on screen first: those of another were left there longer ago.
    std::vector<xcb_window_t> order = model_.root().frontToBack;
    std::stable_partition(order.begin(), order.end(), [this](xcb_window_t w) {
        const auto* c = model_.find(w);
        return c && c->onDesktop(model_.root().currentDesktop, model_.root().desktops);
    });
    recency_ = Recency(std::move(order));
    if (model_.find(model_.root().active)) recency_.used(model_.root().active);
}

void X11Windows::changed(const X11ClientModel::Changes& c) {
    if (!c.gone.empty()) {
        std::vector<std::uint32_t> gone;
        gone.reserve(c.gone.size());
        for (const auto& client : c.gone) {
            gone.push_back(client.window);
            parts_.images.erase(client.window);
            if (!model_.windowsOf(client.pid)) facts_.forget(client.pid);
        }
        recency_.removeAll(gone);
    }
    if (!c.appeared.empty()) recency_.addAll(c.appeared, model_.root().frontToBack);
    if (c.activated && model_.find(model_.root().active)) {
        recency_.used(model_.root().active);
        report(model_.root().active);
    }
    if (expecting_ && model_.root().active == expecting_->window) cancel(expecting_);
    if (waiting_) {
        const xcb_window_t w = waiting_->window;
        const std::uint32_t t = waiting_->time;
        if (!model_.find(w)) {
            cancel(waiting_);
        } else if (model_.managed(w)) {
            cancel(waiting_);
            const LogArg args[] = {std::uint64_t{w}};
            logLine("focus %u: asked of the new window manager", args);
            ask(*model_.find(w), t);
        }
    }
    // Hidden applications: a window of theirs that came back ends it.
    for (auto it = hidden_.begin(); it != hidden_.end();) {
        bool shown = false;
        auto& windows = it->second.windows;
        for (auto w = windows.begin(); w != windows.end();) {
            const auto* client = model_.find(w->first);
            if (!client) {
                w = windows.erase(w);
                continue;
            }
            if (client->hidden) w->second = true;
            if (w->second && !client->hidden) shown = true;
            ++w;
        }
        if (shown || windows.empty())
            it = hidden_.erase(it);
        else
            ++it;
    }
    if (alone_) conn_.dispatch().async(lifetime_.guard([this] { advanceAlone(false); }));
    if (!changePosted_) {
        changePosted_ = true;
        conn_.dispatch().async(lifetime_.guard([this] {
            changePosted_ = false;
            if (onChange) onChange();
        }));
    }
}

void X11Windows::report(std::uint32_t focused) {
    if (focused == lastFocus_) return;
    lastFocus_ = focused;
    conn_.dispatch().async(lifetime_.guard([this, focused] {
        if (onFocus) onFocus(focused);
    }));
}

DesktopWindow X11Windows::describe(const X11ClientModel::Client& c) const {
    DesktopWindow w;
    w.id = c.window;
    w.pid = c.pid;
    w.title = c.title();
    w.size = Size{static_cast<double>(c.width + c.extents.left + c.extents.right),
                  static_cast<double>(c.height + c.extents.top + c.extents.bottom)};
    w.minimized = c.hidden;
    return w;
}

const X11ClientModel::Client* X11Windows::inFront() const {
    const auto& root = model_.root();
    // While the active window reads as none, the last focus known, the program's own or
    // the window manager's, is the best guess.
    if (root.activeCleared)
        return recency_.ids.empty() ? nullptr : model_.find(recency_.ids.front());
    return model_.find(root.active);
}

Desktop::Opened X11Windows::open(const Request& request) {
    // Whatever the server said before the key that opened the list is taken in first.
    model_.sync();
    const auto& root = model_.root();
    const auto* front = inFront();
    Opened opened;
    opened.frontApp = front ? front->pid : 0;
    if (request.frontAppOnly && opened.frontApp) opened.filter.onlyApp = opened.frontApp;
    opened.filter.onDesktop = request.aloneWhenShown && root.showingDesktop;
    opened.filter.allDesktops = request.allDesktops;
    opened.filter.minimized = request.minimized;
    opened.filter.screen = request.screen;
    // While the desktop is shown no window is in front.
    if (front && !opened.filter.onDesktop) recency_.used(front->window);
    opened.listing = list(opened.filter);
    opened.listing.frontIsListed = front && !opened.filter.onDesktop &&
                                   !opened.listing.windows.empty() &&
                                   opened.listing.windows.front().id == front->window;
    return opened;
}

Desktop::Listing X11Windows::list(const Filter& filter) {
    Listing out;
    const auto& root = model_.root();
    std::vector<const X11ClientModel::Client*> picked;
    picked.reserve(recency_.ids.size());
    for (std::uint32_t id : recency_.ids) {
        const auto* c = model_.find(id);
        if (!c || !c->listed()) continue;
        if (filter.onlyApp && c->pid != *filter.onlyApp) continue;
        if (c->hidden && !filter.minimized) continue;
        if (!filter.allDesktops && !c->onDesktop(root.currentDesktop, root.desktops)) continue;
        picked.push_back(c);
    }
    if (filter.screen && parts_.screens) keepOnScreen(picked, *filter.screen);
    out.windows.reserve(picked.size());
    for (const auto* c : picked) out.windows.push_back(describe(*c));
    const auto* front = inFront();
    out.frontIsListed = front && !(filter.onDesktop) && !out.windows.empty() &&
                        out.windows.front().id == front->window;
    return out;
}

void X11Windows::keepOnScreen(std::vector<const X11ClientModel::Client*>& clients,
                              const OneScreen& screen) const {
    xcb_connection_t* c = conn_.xcb();
    std::vector<xcb_translate_coordinates_cookie_t> asked;
    asked.reserve(clients.size());
    for (const auto* client : clients)
        asked.push_back(xcb_translate_coordinates(c, client->window, conn_.root(), 0, 0));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto* client = clients[i];
        auto at = conn_.reply(xcb_translate_coordinates_reply, asked[i]);
        if (!at) continue;  // gone meanwhile
        const X11Properties::Extents& e = client->extents;
        const Rect frame(at->dst_x - e.left, at->dst_y - e.top, client->width + e.left + e.right,
                         client->height + e.top + e.bottom);
        if (ScreenOf::index(parts_.screens->toSeam(frame), screen.screens) == screen.index)
            clients[kept++] = client;
    }
    clients.resize(kept);
}

void X11Windows::rescan() {
    model_.recheck();
}

std::uint64_t X11Windows::arrival(std::uint32_t id) const {
    const auto* c = model_.find(id);
    return c ? c->arrival : 0;
}

std::optional<DesktopWindow> X11Windows::window(std::uint32_t id) const {
    const auto* c = model_.find(id);
    if (!c) return std::nullopt;
    return describe(*c);
}

std::string X11Windows::appName(std::int32_t pid) const {
    return facts_.name(pid);
}

std::vector<std::string> X11Windows::appNames(std::int32_t pid) const {
    return facts_.names(pid);
}

std::optional<Image> X11Windows::appIcon(std::int32_t pid) const {
    return facts_.icon(pid);
}

bool X11Windows::isHidden(std::int32_t pid) const {
    // Each change drops a record whose window came back or whose windows all went.
    return hidden_.count(pid) > 0;
}

std::uint32_t X11Windows::time() const {
    const std::uint32_t t = parts_.keyTime ? parts_.keyTime() : 0;
    return t ? t : XCB_CURRENT_TIME;
}

void X11Windows::focus(const DesktopWindow& window) {
    const auto* c = model_.find(window.id);
    if (!c) return;  // gone
    if (auto h = hidden_.find(c->pid); h != hidden_.end()) {
        // Un-hidden: after a hide its other windows come back too, behind this one.
        if (h->second.restoreAll)
            for (auto& [w, seen] : h->second.windows)
                if (const auto* other = model_.find(w); other && other->hidden && w != c->window)
                    parts_.actions.restore(w);
        hidden_.erase(h);
    }
    recency_.used(c->window);
    report(c->window);
    if (c->pid == parts_.selfPid && showSettingsWindow) {
        showSettingsWindow();
        return;
    }
    cancel(waiting_);
    cancel(expecting_);
    const std::uint32_t t = time();
    if (!model_.managed(c->window)) return awaitManager(c->window, t);
    // Asked for already, straight from the key tap as the hold key was released: only
    // whether it took is left to see.
    if (parts_.actions.inFlight(c->window)) return expect(c->window, t);
    ask(*c, t);
}

void X11Windows::ask(const X11ClientModel::Client& c, std::uint32_t t) {
    const auto& root = model_.root();
    if (c.desktop && !c.sticky && *c.desktop != X11Clients::kAllDesktops) {
        // The window manager does not follow a window to another desktop; one beyond the
        // count it cannot show at all, so it comes where the list showed it.
        if (*c.desktop >= root.desktops)
            parts_.actions.moveToDesktop(c.window, root.currentDesktop);
        else if (*c.desktop != root.currentDesktop)
            parts_.actions.switchDesktop(*c.desktop, t);
    }
    // Before anything else of the program's: the panel hides after this.
    parts_.actions.requestFocus(c.window, t, root.active);
    expect(c.window, t);
}

void X11Windows::awaitManager(xcb_window_t window, std::uint32_t t) {
    const LogArg args[] = {std::uint64_t{window}};
    logLine("focus %u waits for a window manager", args);
    waiting_ = Focusing{window, t, nullptr};
    waiting_->timer = conn_.dispatch().after(kManagerWait, lifetime_.guard([this, window] {
        if (!waiting_ || waiting_->window != window) return;
        const std::uint32_t t = waiting_->time;
        waiting_->timer = nullptr;
        waiting_.reset();
        model_.sync();  // the last word before acting alone
        const auto* c = model_.find(window);
        if (!c) return;
        if (model_.managed(window)) return ask(*c, t);
        directly(window);
    }));
}

void X11Windows::directly(xcb_window_t window) {
    const bool took = parts_.actions.activateDirectly(window);
    const LogArg args[] = {std::uint64_t{window}, std::int64_t{took}};
    logLine("focus %u directly, no window manager: took=%{bool}d", args);
    if (!took) notTaken(window);
}

void X11Windows::expect(xcb_window_t window, std::uint32_t t) {
    cancel(expecting_);
    expecting_ = Focusing{window, t, nullptr};
    expecting_->timer = conn_.dispatch().after(kFocusWait, lifetime_.guard([this, window, t] {
        if (!expecting_ || expecting_->window != window) return;
        expecting_->timer = nullptr;
        expecting_.reset();
        model_.sync();
        if (model_.root().active == window || !model_.find(window)) return;
        // Asked of a manager that was on its way out: the next one is asked.
        if (!model_.managed(window)) return awaitManager(window, t);
        // A manager in its first moments may drop a request: asked again while it settles.
        if (model_.adopting()) return ask(*model_.find(window), t);
        notTaken(window);
    }));
}

void X11Windows::notTaken(xcb_window_t window) {
    const xcb_window_t active = model_.root().active;
    const LogArg args[] = {std::uint64_t{window}, std::uint64_t{active}};
    logLine("focus %u did not take; %u stays in front", args);
    recency_.sentBack(window);
    if (model_.find(active)) {
        recency_.used(active);
        report(active);
    }
}

std::function<void()> X11Windows::focusAhead(const DesktopWindow& window) {
    const auto* c = model_.find(window.id);
    // The program's own windows, and an application to bring back from hidden, take
    // focus()'s steps on the main thread.
    if (!c || c->pid == parts_.selfPid || hidden_.count(c->pid)) return {};
    // Between two window managers, and for a window on a desktop beyond the count, the
    // main thread's steps decide.
    const auto& root = model_.root();
    if (!model_.managed(c->window)) return {};
    std::optional<std::uint32_t> desktop;
    if (c->desktop && !c->sticky && *c->desktop != X11Clients::kAllDesktops) {
        if (*c->desktop >= root.desktops) return {};
        if (*c->desktop != root.currentDesktop) desktop = c->desktop;
    }
    // focus()'s requests as the model reads now, so that the key tap's thread only sends.
    return [&actions = parts_.actions, keyTime = parts_.keyTime, w = c->window, desktop,
            active = root.active] {
        const std::uint32_t key = keyTime ? keyTime() : 0;
        const std::uint32_t t = key ? key : XCB_CURRENT_TIME;
        if (desktop) actions.switchDesktop(*desktop, t);
        actions.requestFocus(w, t, active);
    };
}

void X11Windows::bell() {
    parts_.sound.beep();
}

void X11Windows::close(const DesktopWindow& window) {
    const auto* c = model_.find(window.id);
    if (!c) return bell();
    xcb_connection_t* x = conn_.xcb();
    auto actions = xcb_get_property(x, 0, window.id, allowedAtom_, XCB_ATOM_ATOM, 0, 256);
    auto protocols =
        xcb_get_property(x, 0, window.id, conn_.atom(X11Atom::WM_PROTOCOLS), XCB_ATOM_ATOM, 0, 64);
    const double deadline = X11Connection::now() + X11Connection::kReplyTimeout;
    bool gone = false;
    auto atoms =
        [&](xcb_get_property_cookie_t cookie) -> std::optional<std::vector<std::uint32_t>> {
        xcb_generic_error_t* error = nullptr;
        X11Ptr<xcb_get_property_reply_t> r(static_cast<xcb_get_property_reply_t*>(
            conn_.waitReply(cookie.sequence, deadline, &error)));
        if (error) {
            gone = gone || error->error_code == kBadWindow;
            std::free(error);
        }
        if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
        return X11Properties::cardinals(r->format, X11Clients::valueOf(r.get()));
    };
    auto has = [](const std::vector<std::uint32_t>& list, xcb_atom_t a) {
        return a != XCB_ATOM_NONE && std::find(list.begin(), list.end(), a) != list.end();
    };
    auto allowed = atoms(actions);
    auto spoken = atoms(protocols);
    if (gone) return bell();
    // A window manager that does not say allows everything.
    if (allowed && !has(*allowed, closeActionAtom_)) return bell();
    const std::uint32_t t = time();
    parts_.actions.close(window.id, t);
    if (!spoken || !has(*spoken, pingAtom_)) return;  // no way to tell: taken

    // A client that does not answer a ping will not close its window either.
    const std::uint32_t stamp = nextStamp_++;
    if (nextStamp_ == 0) nextStamp_ = 1;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window.id;
    ev.type = conn_.atom(X11Atom::WM_PROTOCOLS);
    ev.data.data32[0] = pingAtom_;
    ev.data.data32[1] = stamp;
    ev.data.data32[2] = window.id;
    xcb_send_event(x, 0, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    conn_.flush();
    Ping& ping = pings_[stamp];
    ping.window = window.id;
    ping.timer = conn_.dispatch().after(kPingTimeout, lifetime_.guard([this, stamp] {
        auto it = pings_.find(stamp);
        if (it == pings_.end()) return;
        const xcb_window_t w = it->second.window;
        pings_.erase(it);
        // Unless the window went meanwhile.
        model_.sync();
        if (model_.find(w)) bell();
    }));
}

void X11Windows::pong(const xcb_client_message_event_t& m) {
    if (m.format != 32 || m.type != conn_.atom(X11Atom::WM_PROTOCOLS) ||
        pingAtom_ == XCB_ATOM_NONE || m.data.data32[0] != pingAtom_)
        return;
    auto it = pings_.find(m.data.data32[1]);
    if (it == pings_.end() || it->second.window != m.data.data32[2]) return;
    if (it->second.timer) it->second.timer->cancel();
    pings_.erase(it);
}

void X11Windows::hide(std::int32_t pid) {
    const auto* windows = model_.windowsOf(pid);
    if (!windows) return;
    Hidden& record = hidden_[pid];
    record.restoreAll = true;
    for (xcb_window_t w : *windows) {
        const auto* c = model_.find(w);
        if (!c || !c->listed()) continue;
        record.windows[w] = c->hidden;
        if (!c->hidden) parts_.actions.minimize(w);
    }
    if (record.windows.empty()) hidden_.erase(pid);
}

void X11Windows::openAlone(const DesktopWindow& window) {
    model_.sync();
    const auto& root = model_.root();
    if (!root.showingDesktop) return focus(window);
    // What the end of show-desktop would bring back: the other windows of this desktop.
    std::map<std::int32_t, std::vector<xcb_window_t>> visible;
    std::set<std::int32_t> elsewhere;  // processes with a window shown on another desktop
    for (const auto& [w, c] : model_.clients()) {
        if (!c.listed() || c.hidden) continue;
        if (!c.onDesktop(root.currentDesktop, root.desktops)) {
            elsewhere.insert(c.pid);
            continue;
        }
        if (w != window.id) visible[c.pid].push_back(w);
    }
    alone_ = std::make_unique<Alone>();
    alone_->window = window;
    for (auto& [pid, windows] : visible) {
        // An application put away as a whole counts as hidden; the others' windows one by one.
        const bool whole = pid != window.pid && pid != parts_.selfPid && !elsewhere.count(pid);
        if (whole) {
            ++alone_->hid;
            Hidden& record = hidden_[pid];
            for (xcb_window_t w : windows) record.windows[w] = false;
        } else {
            alone_->minimized += static_cast<std::int64_t>(windows.size());
        }
        for (xcb_window_t w : windows) {
            parts_.actions.minimize(w);
            alone_->waiting.insert(w);
        }
    }
    alone_->since = X11Connection::now();
    alone_->timer =
        conn_.dispatch().after(kHideWait, lifetime_.guard([this] { advanceAlone(true); }));
    advanceAlone(false);
}

void X11Windows::advanceAlone(bool timedOut) {
    if (!alone_) return;
    if (timedOut) model_.sync();  // the last word before giving up
    const auto& root = model_.root();
    const double elapsedMs = (X11Connection::now() - alone_->since) * 1000;
    if (!alone_->ending) {
        std::erase_if(alone_->waiting, [&](xcb_window_t w) {
            const auto* c = model_.find(w);
            return !c || c->hidden;
        });
        if (!alone_->waiting.empty() && !timedOut) return;
        if (alone_->timer) alone_->timer->cancel();
        const LogArg args[] = {std::uint64_t{alone_->window.id}, alone_->hid, alone_->minimized,
                               static_cast<std::int64_t>(elapsedMs)};
        logLine("alone %u: hid %ld minimized %ld in %ldms", args);
        if (root.showingDesktop) {
            alone_->ending = true;
            alone_->since = X11Connection::now();
            parts_.actions.showDesktop(false);
            alone_->timer =
                conn_.dispatch().after(kShowWait, lifetime_.guard([this] { advanceAlone(true); }));
            return;
        }
    } else {
        if (root.showingDesktop && !timedOut) return;
        if (alone_->timer) alone_->timer->cancel();
        const LogArg args[] = {std::int64_t{!root.showingDesktop},
                               static_cast<std::int64_t>(elapsedMs)};
        logLine("show desktop ended=%{bool}d in %ldms", args);
    }
    const DesktopWindow window = alone_->window;
    alone_.reset();
    focus(window);
}

void X11Windows::logLine(std::string_view format, std::span<const LogArg> args) {
    parts_.log.write(parts_.logSubsystem, kCategory, LogLevel::defaultLevel, format, args);
}

}  // namespace pennik
