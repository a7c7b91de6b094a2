/*
 * Answers accessibility-style requests about applications and windows out of X11 state. Elements
 * are small handles holding a kind, a pid and a window id; the state behind them is looked up
 * through X11Clients and X11Workspace on request, so a handle can outlive its window and may then
 * yield an invalid-element error. Changes reported by the watcher and the workspace go through
 * post to the observers of that pid. Pressing a close button may also ping the client and block
 * until the answer, which arrives on the root window, wakes it.
 */
#include "platform/x11/X11Accessibility.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace pennik {

namespace {

const std::set<std::string> kNotifications = {
    "AXWindowCreated",        "AXUIElementDestroyed",    "AXWindowMiniaturized",
    "AXWindowDeminiaturized", "AXTitleChanged",          "AXFocusedWindowChanged",
    "AXMainWindowChanged",    "AXApplicationHidden",     "AXApplicationShown",
    "AXApplicationActivated", "AXApplicationDeactivated"};

// The kinds of window an application's window list holds on the Mac:
// menus, docks, tooltips and the desktop are not among them.
bool listed(const X11Client& c) {
    switch (c.type) {
        case X11WindowType::normal:
        case X11WindowType::dialog:
        case X11WindowType::utility:
        case X11WindowType::toolbar:
        case X11WindowType::splash:
            return true;
        default:
            return false;
    }
}

bool processExists(std::int32_t pid) {
    // Signal 0 delivers nothing and just checks the target; EPERM means the process is there but
    // belongs to someone else. Zero and negative numbers are kept out because kill takes them for
    // process groups.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

const X11Element* element(const AXUIElement& e) {
    return dynamic_cast<const X11Element*>(e.get());
}

}  // namespace

// One press waiting for its answer. The waiting thread and the root listener share it through a
// shared_ptr, so the listener can still finish with it after press has given up and removed it
// from pings_.
struct X11Accessibility::Ping {
    xcb_window_t window = XCB_NONE;
    std::mutex mutex;
    std::condition_variable answered;
    bool pong = false;
};

// The class keeps weak references to these, so an observer lives as long as its creator holds it.
// The mutex guards the set of names; pid and callback are set before the observer is published and
// stay unchanged.
struct X11Accessibility::Observer : AXObserverObject {
    std::int32_t pid = 0;
    AXObserverCallback callback;
    std::mutex mutex;
    std::set<std::string> notifications;
    bool scheduled = false;  // main thread
};

X11Accessibility::X11Accessibility(X11Clients& clients, X11Actions& actions, X11Watcher& watcher,
                                   X11Workspace& workspace)
    : clients_(clients), actions_(actions), watcher_(watcher), workspace_(workspace) {
    X11Watcher::Listener l;
    l.created = lifetime_.guard([this](const X11Client& c) {
        if (listed(c)) post(c.pid, "AXWindowCreated", windowElement(c.window, c.pid));
    });
    l.destroyed = lifetime_.guard([this](const X11Client& c) {
        post(c.pid, "AXUIElementDestroyed", windowElement(c.window, c.pid));
    });
    l.minimized = lifetime_.guard([this](const X11Client& c, bool minimized) {
        post(c.pid, minimized ? "AXWindowMiniaturized" : "AXWindowDeminiaturized",
             windowElement(c.window, c.pid));
    });
    l.titleChanged = lifetime_.guard([this](const X11Client& c) {
        post(c.pid, "AXTitleChanged", windowElement(c.window, c.pid));
    });
    l.activated = lifetime_.guard([this](const X11Client& c, std::int32_t previousPid) {
        AXUIElement w = windowElement(c.window, c.pid);
        // From pid 100 to pid 200 this sends activation to 200 and deactivation to 100 before the
        // two window notices; moving between windows of one application sends just those two. A
        // previous pid of 0 means there is nobody to tell.
        if (previousPid != c.pid) {
            post(c.pid, "AXApplicationActivated", createApplication(c.pid));
            if (previousPid)
                post(previousPid, "AXApplicationDeactivated", createApplication(previousPid));
        }
        post(c.pid, "AXFocusedWindowChanged", w);
        post(c.pid, "AXMainWindowChanged", w);
    });
    watcher_.addListener(std::move(l));
    // A client answers a ping on the root, to the window manager and to
    // whoever listens there for its children.
    X11Connection& conn = clients_.connection();
    pingAtom_ = conn.intern("_NET_WM_PING");
    allowedActionsAtom_ = conn.intern("_NET_WM_ALLOWED_ACTIONS");
    closeActionAtom_ = conn.intern("_NET_WM_ACTION_CLOSE");
    conn.selectInput(conn.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    pongs_ = conn.subscribe(
        XCB_CLIENT_MESSAGE, conn.root(), lifetime_.guard([this](const xcb_generic_event_t& e) {
            auto* m = reinterpret_cast<const xcb_client_message_event_t*>(&e);
            X11Connection& c = clients_.connection();
            // The answer carries back the three values press sent: the ping atom, the stamp and
            // the window. The atom is checked against none first, as a ping atom that could not be
            // interned would otherwise match a message holding zero.
            if (m->format != 32 || m->type != c.atom(X11Atom::WM_PROTOCOLS) ||
                pingAtom_ == XCB_ATOM_NONE || m->data.data32[0] != pingAtom_)
                return;
            std::shared_ptr<Ping> ping;
            {
                // mutex_ is let go before the ping's own mutex is taken, so the two are not held
                // together. A stamp no longer in the map belongs to a press that stopped waiting,
                // and its late answer is dropped.
                std::lock_guard lock(mutex_);
                auto it = pings_.find(m->data.data32[1]);
                if (it == pings_.end() || it->second->window != m->data.data32[2]) return;
                ping = it->second;
            }
            std::lock_guard lock(ping->mutex);
            ping->pong = true;
            ping->answered.notify_all();
        }));
    conn.flush();
    workspace_.onHiddenChanged = lifetime_.guard([this](std::int32_t pid, bool hidden) {
        post(pid, hidden ? "AXApplicationHidden" : "AXApplicationShown", createApplication(pid));
    });
}

X11Accessibility::~X11Accessibility() {
    clients_.connection().unsubscribe(pongs_);
    workspace_.onHiddenChanged = nullptr;
}

bool X11Accessibility::isProcessTrusted() {
    // An unset hook counts as available. Otherwise trust means that keys can be grabbed and that
    // the root window's state can be read at this moment.
    if (keyGrabAvailable && !keyGrabAvailable()) return false;
    auto root = clients_.root();
    return root.has_value();
}

bool X11Accessibility::isProcessTrustedWithPrompt(bool) {
    return isProcessTrusted();
}

AXUIElement X11Accessibility::createApplication(pid_t32 pid) {
    return std::make_shared<X11Element>(X11Element::Kind::application, pid, XCB_NONE);
}

AXUIElement X11Accessibility::windowElement(xcb_window_t window, std::int32_t pid) {
    return std::make_shared<X11Element>(X11Element::Kind::window, pid, window);
}

AXError X11Accessibility::setMessagingTimeout(const AXUIElement& e, float seconds) {
    auto* x = element(e);
    if (!x || seconds < 0) return kAXErrorIllegalArgument;
    const_cast<X11Element*>(x)->timeout = seconds;
    return kAXErrorSuccess;
}

AXError X11Accessibility::getPid(const AXUIElement& e, pid_t32& pid) {
    auto* x = element(e);
    if (!x) return kAXErrorIllegalArgument;
    pid = x->pid;
    return kAXErrorSuccess;
}

std::string X11Accessibility::subroleOf(const X11Client& c) {
    if (c.modal) return "AXDialog";
    switch (c.type) {
        case X11WindowType::normal:
            return "AXStandardWindow";
        case X11WindowType::dialog:
            return "AXDialog";
        case X11WindowType::utility:
        case X11WindowType::toolbar:
        case X11WindowType::splash:
            return "AXFloatingWindow";
        default:
            return "AXUnknown";
    }
}

AXError X11Accessibility::copyAttributeValue(const AXUIElement& e, const std::string& attribute,
                                             AXValue& value) {
    auto* x = element(e);
    if (!x) return kAXErrorIllegalArgument;
    switch (x->kind) {
        case X11Element::Kind::application:
            return copyApplication(*x, attribute, value);
        case X11Element::Kind::window:
            return copyWindow(*x, attribute, value);
        case X11Element::Kind::closeButton:
            if (attribute == "AXRole") {
                value = AXValue("AXButton");
                return kAXErrorSuccess;
            }
            if (attribute == "AXSubrole") {
                value = AXValue("AXCloseButton");
                return kAXErrorSuccess;
            }
            if (attribute == "AXEnabled") {
                // The window is read first so that a vanished one gives an error, since closing
                // does not tell a missing window from a missing property.
                if (!clients_.read(x->window)) return kAXErrorInvalidUIElement;
                value = AXValue(closing(x->window).allowed);
                return kAXErrorSuccess;
            }
            return kAXErrorAttributeUnsupported;
    }
    return kAXErrorFailure;
}

AXError X11Accessibility::copyApplication(const X11Element& e, const std::string& attribute,
                                          AXValue& value) {
    if (attribute == "AXRole") {
        value = AXValue("AXApplication");
        return kAXErrorSuccess;
    }
    if (attribute == "AXTitle") {
        auto name = workspace_.facts(e.pid).name;
        if (!name) return kAXErrorNoValue;
        value = AXValue(*name);
        return kAXErrorSuccess;
    }
    if (attribute == "AXHidden") {
        value = AXValue(workspace_.isHidden(e.pid));
        return kAXErrorSuccess;
    }
    if (attribute != "AXWindows" && attribute != "AXFocusedWindow" && attribute != "AXMainWindow" &&
        attribute != "AXFrontmost")
        return kAXErrorAttributeUnsupported;

    X11RootState root;
    auto all = clients_.frontToBackOf(e.pid, &root);
    if (!all) return kAXErrorCannotComplete;
    std::vector<const X11Client*> mine;
    for (const X11Client& c : *all)
        if (c.pid == e.pid && listed(c)) mine.push_back(&c);
    // With no windows found, the pid has to be checked: a live process goes on to an empty list,
    // false or no value, a dead one is an invalid element. Pids that X11Clients calls synthetic
    // skip the process check.
    if (mine.empty() && !clients_.isSynthetic(e.pid) && !processExists(e.pid))
        return kAXErrorInvalidUIElement;

    if (attribute == "AXWindows") {
        AXValue::Array windows;
        // The list is limited to the current desktop, while the active-window test below uses mine
        // without that limit.
        for (const X11Client* c : mine)
            if (X11Clients::onDesktop(*c, root.currentDesktop))
                windows.emplace_back(windowElement(c->window, c->pid));
        value = AXValue(std::move(windows));
        return kAXErrorSuccess;
    }
    auto activeIsMine = [&] {
        return std::any_of(mine.begin(), mine.end(),
                           [&](const X11Client* c) { return c->window == root.active; });
    };
    if (attribute == "AXFrontmost") {
        value = AXValue(root.active != XCB_NONE && activeIsMine());
        return kAXErrorSuccess;
    }
    // The focused or main window: the active one, else its frontmost shown one.
    if (root.active != XCB_NONE && activeIsMine()) {
        value = AXValue(windowElement(root.active, e.pid));
        return kAXErrorSuccess;
    }
    // mine keeps the front-to-back order, so the first window that is shown on the current desktop
    // is the frontmost. An application whose windows are minimized or elsewhere gives no value.
    for (const X11Client* c : mine)
        if (!c->hidden && X11Clients::onDesktop(*c, root.currentDesktop)) {
            value = AXValue(windowElement(c->window, c->pid));
            return kAXErrorSuccess;
        }
    return kAXErrorNoValue;
}

AXError X11Accessibility::copyWindow(const X11Element& e, const std::string& attribute,
                                     AXValue& value) {
    static const std::set<std::string> known = {"AXRole",     "AXSubrole", "AXTitle",
                                                "AXPosition", "AXSize",    "AXMinimized",
                                                "AXMain",     "AXFocused", "AXCloseButton"};
    // An unknown name is refused even for a window that is gone, and the role is given without
    // looking the window up; the remaining names need it to exist.
    if (!known.count(attribute)) return kAXErrorAttributeUnsupported;
    if (attribute == "AXRole") {
        value = AXValue("AXWindow");
        return kAXErrorSuccess;
    }
    auto c = clients_.read(e.window);
    if (!c) return kAXErrorInvalidUIElement;  // gone
    if (attribute == "AXSubrole") {
        value = AXValue(subroleOf(*c));
    } else if (attribute == "AXTitle") {
        value = AXValue(c->title);
    } else if (attribute == "AXPosition") {
        value = AXValue(AXPointValue{c->frame.origin});
    } else if (attribute == "AXSize") {
        value = AXValue(AXSizeValue{c->frame.size});
    } else if (attribute == "AXMinimized") {
        value = AXValue(c->hidden);
    } else if (attribute == "AXMain" || attribute == "AXFocused") {
        auto root = clients_.root();
        if (!root) return kAXErrorCannotComplete;
        value = AXValue(root->active == e.window);
    } else if (attribute == "AXCloseButton") {
        if (c->type != X11WindowType::normal && c->type != X11WindowType::dialog &&
            c->type != X11WindowType::utility)
            return kAXErrorNoValue;
        auto button = std::make_shared<X11Element>(X11Element::Kind::closeButton, e.pid, e.window);
        button->timeout = e.timeout.load();  // the press waits as long as a read of the window
        value = AXValue(AXUIElement(std::move(button)));
    }
    return kAXErrorSuccess;
}

AXError X11Accessibility::setAttributeValue(const AXUIElement& el, const std::string& attribute,
                                            const AXValue& value) {
    auto* x = element(el);
    if (!x) return kAXErrorIllegalArgument;
    const bool* flag = value.get<bool>();
    if (x->kind == X11Element::Kind::application) {
        if (attribute != "AXFrontmost" && attribute != "AXHidden")
            return kAXErrorAttributeUnsupported;
        if (!flag) return kAXErrorIllegalArgument;
        if (attribute == "AXHidden") {
            if (*flag ? workspace_.hide(x->pid) : workspace_.unhide(x->pid)) return kAXErrorSuccess;
            return kAXErrorCannotComplete;
        }
        if (!*flag) return kAXErrorSuccess;  // nothing to do: another one comes forward on its own
        return workspace_.activate(x->pid) ? kAXErrorSuccess : kAXErrorCannotComplete;
    }
    if (x->kind != X11Element::Kind::window) return kAXErrorAttributeUnsupported;
    if (attribute != "AXMinimized" && attribute != "AXMain" && attribute != "AXFocused")
        return kAXErrorAttributeUnsupported;
    if (!flag) return kAXErrorIllegalArgument;
    // Made main or focused: the activation finds out on its own whether the
    // window is there, without a reading behind the rescans' first.
    if (attribute != "AXMinimized" && *flag)
        return actions_.activate(x->window) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
    auto c = clients_.read(x->window);
    if (!c) return kAXErrorInvalidUIElement;
    if (attribute == "AXMinimized") {
        // Asking for the state the window already has changes nothing; in particular,
        // un-minimizing a shown window does not bring it forward.
        if (*flag == c->hidden) return kAXErrorSuccess;
        if (*flag)
            actions_.minimize(x->window);
        else
            actions_.activate(x->window);  // restoring takes the focus, as on the Mac
        return kAXErrorSuccess;
    }
    return kAXErrorSuccess;  // not main: another window comes forward on its own
}

AXError X11Accessibility::performAction(const AXUIElement& el, const std::string& action) {
    auto* x = element(el);
    if (!x) return kAXErrorIllegalArgument;
    if (x->kind == X11Element::Kind::window && action == "AXRaise")
        return actions_.activate(x->window) ? kAXErrorSuccess : kAXErrorInvalidUIElement;
    if (x->kind == X11Element::Kind::closeButton && action == "AXPress") return press(*x);
    return kAXErrorActionUnsupported;
}

X11Accessibility::Closing X11Accessibility::closing(xcb_window_t window) {
    X11Connection& conn = clients_.connection();
    xcb_connection_t* c = conn.xcb();
    // Both requests go out before the first reply is awaited, which costs one round trip rather
    // than two, and they share one deadline, so the wait is not doubled when the server is slow.
    auto actions = xcb_get_property(c, 0, window, allowedActionsAtom_, XCB_ATOM_ATOM, 0, 256);
    auto protocols =
        xcb_get_property(c, 0, window, conn.atom(X11Atom::WM_PROTOCOLS), XCB_ATOM_ATOM, 0, 64);
    const double deadline = X11Connection::now() + X11Connection::kReplyTimeout;
    auto atoms =
        [&](xcb_get_property_cookie_t cookie) -> std::optional<std::vector<std::uint32_t>> {
        auto r = conn.reply(xcb_get_property_reply, cookie, deadline);
        // A failed reply and an unset property look the same to the caller: no list at all, which
        // differs from an empty list, where the close action is missing and allowed becomes false.
        if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
        return X11Properties::cardinals(
            r->format, {bytes, static_cast<std::size_t>(xcb_get_property_value_length(r.get()))});
    };
    auto has = [](const std::vector<std::uint32_t>& list, xcb_atom_t a) {
        return a != XCB_ATOM_NONE && std::find(list.begin(), list.end(), a) != list.end();
    };
    Closing result;
    // A window manager that does not say allows everything.
    if (auto allowed = atoms(actions)) result.allowed = has(*allowed, closeActionAtom_);
    if (auto list = atoms(protocols)) result.pings = has(*list, pingAtom_);
    return result;
}

// Asks the window to close and, where it can, checks that the client is responsive. Success means
// the ping was answered, the window is gone, or no ping was possible; it does not promise that the
// window closed, as the client may put up a question first.
AXError X11Accessibility::press(const X11Element& button) {
    if (!clients_.read(button.window)) return kAXErrorInvalidUIElement;  // gone
    const Closing closing = this->closing(button.window);
    if (!closing.allowed) return kAXErrorCannotComplete;  // a disabled button does nothing
    X11Connection& conn = clients_.connection();
    std::shared_ptr<Ping> ping;
    std::uint32_t stamp = 0;
    // The wait would block the thread it runs on, so on the main thread no ping is set up and
    // press returns right after the close request. The same goes for a client that does not list
    // the ping protocol.
    if (closing.pings && !conn.dispatch().isMainThread()) {
        ping = std::make_shared<Ping>();
        ping->window = button.window;
        std::lock_guard lock(mutex_);
        // Entered in the map before the ping is sent, so that a quick answer finds it. The stamp
        // tells presses on the same window apart. When the counter wraps round to 0 it is moved on
        // to 1.
        stamp = nextStamp_++;
        if (nextStamp_ == 0) nextStamp_ = 1;
        pings_[stamp] = ping;
    }
    actions_.close(button.window);
    if (!ping) return kAXErrorSuccess;

    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = button.window;
    ev.type = conn.atom(X11Atom::WM_PROTOCOLS);
    ev.data.data32[0] = pingAtom_;
    ev.data.data32[1] = stamp;
    ev.data.data32[2] = button.window;
    // With an empty event mask the server passes the event to the client that created the window.
    xcb_send_event(conn.xcb(), 0, button.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ev));
    conn.flush();
    const float timeout = button.timeout.load();
    // A timeout of 2.5 set on the window when its button was copied waits 2.5 seconds; 0 falls
    // back to the reply timeout.
    const double bound = timeout > 0 ? timeout : X11Connection::kReplyTimeout;
    bool pong;
    {
        std::unique_lock lock(ping->mutex);
        // The predicate covers an answer that came before the wait began and wake-ups without an
        // answer; in the end it yields whether pong was set.
        pong = ping->answered.wait_for(lock, std::chrono::duration<double>(bound),
                                       [&] { return ping->pong; });
    }
    {
        std::lock_guard lock(mutex_);
        pings_.erase(stamp);
    }
    // A client that closed its last window may exit without answering, so a missing window counts
    // as success too.
    if (pong || !clients_.read(button.window)) return kAXErrorSuccess;
    return kAXErrorCannotComplete;  // the client did not answer
}

AXError X11Accessibility::observerCreate(pid_t32 pid, AXObserverCallback callback,
                                         AXObserver& observer) {
    if (pid <= 0 || !callback) return kAXErrorIllegalArgument;
    auto o = std::make_shared<Observer>();
    o->pid = pid;
    o->callback = std::move(callback);
    {
        std::lock_guard lock(mutex_);
        // Creation is where expired observers are swept out, which keeps the list from growing as
        // observers come and go.
        observers_.erase(
            std::remove_if(observers_.begin(), observers_.end(),
                           [](const std::weak_ptr<Observer>& w) { return w.expired(); }),
            observers_.end());
        observers_.push_back(o);
    }
    observer = o;
    return kAXErrorSuccess;
}

AXError X11Accessibility::observerAddNotification(const AXObserver& observer, const AXUIElement& el,
                                                  const std::string& notification) {
    auto o = std::dynamic_pointer_cast<Observer>(observer);
    auto* x = element(el);
    if (!o || !x) return kAXErrorIllegalArgument;
    if (!kNotifications.count(notification)) return kAXErrorNotificationUnsupported;
    std::lock_guard lock(o->mutex);
    // Names are kept per observer, not per element: the element has to be of this class but is not
    // stored, and post chooses by pid and name. A second registration of a name is refused even
    // for another element.
    if (!o->notifications.insert(notification).second) return kAXErrorNotificationAlreadyRegistered;
    return kAXErrorSuccess;
}

void X11Accessibility::addToMainRunLoop(const AXObserver& observer) {
    if (auto o = std::dynamic_pointer_cast<Observer>(observer)) o->scheduled = true;
}

void X11Accessibility::removeFromMainRunLoop(const AXObserver& observer) {
    if (auto o = std::dynamic_pointer_cast<Observer>(observer)) o->scheduled = false;
}

void X11Accessibility::post(std::int32_t pid, const std::string& name, const AXUIElement& element) {
    // Observers are gathered under mutex_ and called with no lock held, so a callback may create
    // observers or add notifications without deadlocking. The shared_ptrs in due keep an observer
    // alive until its call is over, even if its owner drops it meanwhile.
    std::vector<std::shared_ptr<Observer>> due;
    {
        std::lock_guard lock(mutex_);
        for (auto& w : observers_)
            if (auto o = w.lock(); o && o->pid == pid && o->scheduled) due.push_back(o);
    }
    for (auto& o : due) {
        bool wanted;
        {
            std::lock_guard lock(o->mutex);
            wanted = o->notifications.count(name) > 0;
        }
        if (wanted) o->callback(o, element, name);
    }
}

}  // namespace pennik
