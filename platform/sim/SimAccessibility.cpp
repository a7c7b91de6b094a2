/*
 * Stands in for the macOS Accessibility API over simulated applications, reading and changing the
 * state that the shared desktop holds. An element is just a kind, a process id and a window id, so
 * calls look up the app and window afresh and may find them gone. Reads, writes, actions and
 * registrations first pass through message(), which spends the app's latency or time-out; its
 * success is what lets callers dereference the app. The main writes and actions are recorded with
 * their outcome. Observers are held weakly, and notify() queues their callbacks on the dispatch
 * instead of running them in place.
 */
#include "platform/sim/SimAccessibility.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/SimDesktop.h"

namespace pennik {

namespace {

using Kind = SimAccessibility::Element::Kind;

// Null for an empty handle as well as for an element of another type, so callers need a single
// check.
const SimAccessibility::Element* asElement(const AXUIElement& element) {
    return dynamic_cast<const SimAccessibility::Element*>(element.get());
}

}  // namespace

bool SimAccessibility::isProcessTrusted() {
    return desktop_.settings.trusted;
}

// The answer is the setting as it stands: a prompt is recorded as a request, not waited for, and
// not recorded at all when trust is already there.
bool SimAccessibility::isProcessTrustedWithPrompt(bool prompt) {
    if (prompt && !desktop_.settings.trusted)
        desktop_.record({.kind = SimRequest::Kind::trustPrompt});
    return desktop_.settings.trusted;
}

// Every call makes a distinct element with no time-out of its own, even for a window that already
// has one. A time-out set on a window is therefore not inherited by the close button read from it.
AXUIElement SimAccessibility::make(Element::Kind kind, pid_t32 pid, std::uint32_t window) {
    auto e = std::make_shared<Element>();
    e->kind = kind;
    e->pid = pid;
    e->window = window;
    return e;
}

// The process id is not checked here; a handle to a process that does not exist fails at its first
// message.
AXUIElement SimAccessibility::createApplication(pid_t32 pid) {
    return make(Kind::application, pid);
}

// Purely local: the application is not contacted, so this works even when it hangs. Handles
// sharing the same element object share the time-out.
AXError SimAccessibility::setMessagingTimeout(const AXUIElement& element, float seconds) {
    auto* e = asElement(element);
    if (!e || seconds < 0) return kAXErrorIllegalArgument;
    // A reference is a handle the caller owns; the time-out belongs to it alone.
    auto* mut = const_cast<Element*>(e);
    if (seconds == 0)
        mut->timeout.reset();  // back to the system-wide default
    else
        mut->timeout = seconds;
    return kAXErrorSuccess;
}

// The cost and the failures of one round trip to the application, before the caller reads or
// changes anything. On success the app exists at the moment of return, and callers rely on that
// when they dereference desktop_.app() without a check. They must look up windows after this call,
// not before, because the sleep lets other work run.
AXError SimAccessibility::message(const Element& e, const char* call) {
    SimDispatch& d = desktop_.dispatch_;
    if (d.isMainThread()) d.violation(std::string(call) + " on the main thread");
    // Off a background job there is nothing to sleep on, so the delay is skipped but the result
    // stays the same: a hung app still gives kAXErrorCannotComplete, just at once.
    const bool canWait = d.onBackgroundJob();
    SimApp* app = desktop_.app(e.pid);
    if (!app) return kAXErrorInvalidUIElement;
    // Single precision, read back in whole microseconds: 0.6f waits 0.6 s.
    const double timeout =
        std::round(static_cast<double>(e.timeout.value_or(kDefaultTimeout)) * 1e6) / 1e6;
    // A latency equal to the time-out counts as too late. With latency 0.6 and a time-out of 0.6f,
    // the unrounded float is slightly above 0.6 and the call would wrongly get through; rounded,
    // 0.6 >= 0.6 cuts it off.
    if (app->unresponsive || app->latency >= timeout) {
        if (canWait) d.sleep(timeout);
        return kAXErrorCannotComplete;
    }
    if (app->latency > 0 && canWait) {
        d.sleep(app->latency);
        // The app may have gone during the sleep, which leaves the earlier pointer unusable, so it
        // is looked up again by process id.
        if (!desktop_.app(e.pid)) return kAXErrorInvalidUIElement;
    }
    return kAXErrorSuccess;
}

AXError SimAccessibility::copyAttributeValue(const AXUIElement& element,
                                             const std::string& attribute, AXValue& value) {
    auto* e = asElement(element);
    if (!e) return kAXErrorIllegalArgument;
    // Success is zero, so any other code ends the call here with value untouched.
    if (AXError err = message(*e, "AXUIElementCopyAttributeValue")) return err;
    if (e->kind == Kind::application) return copyApp(*desktop_.app(e->pid), attribute, value);
    return copyWindow(*e, attribute, value);
}

AXError SimAccessibility::copyApp(SimApp& app, const std::string& attribute, AXValue& value) {
    // Per-app overrides win over the simulated state, errors before values, so an attribute with
    // both reports the error.
    if (auto it = app.axErrors.find(attribute); it != app.axErrors.end()) return it->second;
    if (auto it = app.axValues.find(attribute); it != app.axValues.end()) {
        value = it->second;
        return kAXErrorSuccess;
    }
    if (attribute == "AXWindows") {
        if (app.windowsNoValue) return kAXErrorNoValue;
        // The application sees its windows on the current desktops and its
        // minimised ones; windows on other desktops are out of its reach.
        AXValue::Array list;
        // With no window in reach this is an empty list and success; kAXErrorNoValue comes only
        // from windowsNoValue above.
        for (SimWindow* w : desktop_.windowsOf(app.pid()))
            if (w->minimized() || desktop_.onCurrentSpace(*w))
                list.emplace_back(make(Kind::window, app.pid(), w->id()));
        value = std::move(list);
        return kAXErrorSuccess;
    }
    if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
        auto key = app.keyWindow();
        SimWindow* w = key ? desktop_.findWindow(*key) : nullptr;
        // The key window may be recorded but closed, or on another desktop; either way there is no
        // value, though the app still has a key window.
        if (!w || !desktop_.onCurrentSpace(*w)) return kAXErrorNoValue;
        value = make(Kind::window, app.pid(), *key);
        return kAXErrorSuccess;
    }
    if (attribute == "AXRole") {
        value = "AXApplication";
        return kAXErrorSuccess;
    }
    if (attribute == "AXTitle") {
        if (!app.name) return kAXErrorNoValue;
        value = *app.name;
        return kAXErrorSuccess;
    }
    if (attribute == "AXHidden") {
        value = app.hidden();
        return kAXErrorSuccess;
    }
    if (attribute == "AXFrontmost") {
        value = desktop_.frontmost_ == app.pid();
        return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

AXError SimAccessibility::copyWindow(const Element& e, const std::string& attribute,
                                     AXValue& value) {
    SimWindow* w = desktop_.findWindow(e.window);
    // The window must still exist and still belong to the process the element was made for.
    if (!w || w->pid() != e.pid) return kAXErrorInvalidUIElement;
    // Handled before the window's overrides, so an error or value set for "AXRole" on the window
    // does not leak into its button.
    if (e.kind == Kind::closeButton) {
        if (w->closeButton == SimCloseButton::absent) return kAXErrorInvalidUIElement;
        if (attribute == "AXRole")
            value = "AXButton";
        else if (attribute == "AXSubrole")
            value = "AXCloseButton";
        else if (attribute == "AXEnabled")
            value = w->closeButton == SimCloseButton::presses;
        else
            return kAXErrorAttributeUnsupported;
        return kAXErrorSuccess;
    }
    if (auto it = w->axErrors.find(attribute); it != w->axErrors.end()) return it->second;
    if (auto it = w->axValues.find(attribute); it != w->axValues.end()) {
        value = it->second;
        return kAXErrorSuccess;
    }
    SimApp& app = *desktop_.app(e.pid);
    if (attribute == "AXRole") {
        value = "AXWindow";
    } else if (attribute == "AXTitle") {
        value = w->title;
    } else if (attribute == "AXSize") {
        value = AXSizeValue{w->bounds.size};
    } else if (attribute == "AXPosition") {
        value = AXPointValue{w->bounds.origin};
    } else if (attribute == "AXMinimized") {
        value = w->minimized();
    } else if (attribute == "AXSubrole") {
        if (!w->subrole) return kAXErrorNoValue;
        value = *w->subrole;
    } else if (attribute == "AXMain") {
        value = app.keyWindow() == w->id();
    } else if (attribute == "AXFocused") {
        // Each app can have a main window, but focus also needs the app in front: with two apps
        // that both have a key window, both windows read AXMain true and just the front app's
        // reads AXFocused true.
        value = app.keyWindow() == w->id() && desktop_.frontmost_ == e.pid;
    } else if (attribute == "AXCloseButton") {
        if (w->closeButton == SimCloseButton::absent) return kAXErrorNoValue;
        value = make(Kind::closeButton, e.pid, w->id());
    } else {
        return kAXErrorAttributeUnsupported;
    }
    return kAXErrorSuccess;
}

AXError SimAccessibility::setAttributeValue(const AXUIElement& element,
                                            const std::string& attribute, const AXValue& value) {
    auto* e = asElement(element);
    if (!e) return kAXErrorIllegalArgument;
    // Taken before message() can sleep, so the record carries the time of asking: a call made at
    // 10.0 to an app with latency 0.3 is logged at 10.0 though it takes effect at 10.3.
    const double asked = desktop_.dispatch_.now();
    const bool* flag = value.get<bool>();
    SimRequest request{.kind = SimRequest::Kind::axMinimized,
                       .pid = e->pid,
                       .window = e->kind == Kind::application ? 0u : e->window,
                       .time = asked,
                       .value = flag && *flag};
    // True for the four element and attribute pairs below, which also set the request's kind. The
    // kind given above is a mere placeholder until then, and is not recorded if no pair matches.
    bool recorded = true;
    if (e->kind == Kind::application && attribute == "AXHidden")
        request.kind = SimRequest::Kind::axHidden;
    else if (e->kind == Kind::application && attribute == "AXFrontmost")
        request.kind = SimRequest::Kind::axFrontmost;
    else if (e->kind == Kind::window && attribute == "AXMinimized")
        request.kind = SimRequest::Kind::axMinimized;
    else if (e->kind == Kind::window && attribute == "AXMain")
        request.kind = SimRequest::Kind::axMain;
    else
        recorded = false;

    AXError result = message(*e, "AXUIElementSetAttributeValue");
    if (result == kAXErrorSuccess) {
        SimApp& app = *desktop_.app(e->pid);
        SimWindow* w = e->kind == Kind::window ? desktop_.findWindow(e->window) : nullptr;
        // The order of these checks decides which error is reported: a vanished window comes
        // before an unsupported attribute, and that before a value of the wrong type.
        if (e->kind == Kind::closeButton) {
            result = kAXErrorAttributeUnsupported;
        } else if (e->kind == Kind::window && (!w || w->pid() != e->pid)) {
            result = kAXErrorInvalidUIElement;
        } else if (!recorded) {
            // Position and size carry no bool, so they must be dealt with before the flag check.
            // For an application w is null, and both end as unsupported.
            if (w && attribute == "AXPosition" && value.get<AXPointValue>())
                w->bounds.origin = value.get<AXPointValue>()->point;
            else if (w && attribute == "AXSize" && value.get<AXSizeValue>())
                w->bounds.size = value.get<AXSizeValue>()->size;
            else
                result = kAXErrorAttributeUnsupported;
        } else if (!flag) {
            result = kAXErrorIllegalArgument;
        } else if (request.kind == SimRequest::Kind::axHidden) {
            // The application hides itself in its own time, like hide() does.
            bool hidden = *flag;
            // Copied out because the element may be released before the delayed task runs; the
            // task finds the app again by id and does nothing if it is gone. The caller gets
            // success before the app has hidden.
            std::int32_t pid = e->pid;
            desktop_.dispatch_.later(desktop_.settings.hideLatency, [this, pid, hidden] {
                if (SimApp* a = desktop_.app(pid)) desktop_.doSetHidden(*a, hidden);
            });
        } else if (request.kind == SimRequest::Kind::axFrontmost) {
            // Setting false changes nothing yet succeeds; the same goes for AXMain below, also
            // when the window is minimised.
            if (*flag) desktop_.doActivate(app, std::nullopt);
        } else if (request.kind == SimRequest::Kind::axMinimized) {
            desktop_.doMinimize(*w, *flag);
        } else if (request.kind == SimRequest::Kind::axMain) {
            if (*flag && !w->minimized()) desktop_.setKey(app, w->id());
        }
    }
    // Failures are recorded too, time-outs included, so the log shows what was attempted and not
    // just what worked.
    if (recorded) {
        request.result = result;
        desktop_.record(request);
    }
    return result;
}

AXError SimAccessibility::performAction(const AXUIElement& element, const std::string& action) {
    auto* e = asElement(element);
    if (!e) return kAXErrorIllegalArgument;
    const double asked = desktop_.dispatch_.now();
    // Stays empty for any other pairing, such as AXPress on a window; that is rejected after the
    // round trip and left out of the record.
    std::optional<SimRequest::Kind> kind;
    if (e->kind == Kind::window && action == "AXRaise") kind = SimRequest::Kind::axRaise;
    if (e->kind == Kind::closeButton && action == "AXPress") kind = SimRequest::Kind::axPress;

    AXError result = message(*e, "AXUIElementPerformAction");
    if (result == kAXErrorSuccess) {
        SimWindow* w = e->kind == Kind::application ? nullptr : desktop_.findWindow(e->window);
        if (e->kind != Kind::application && (!w || w->pid() != e->pid)) {
            result = kAXErrorInvalidUIElement;
        } else if (!kind) {
            result = kAXErrorActionUnsupported;
        } else if (*kind == SimRequest::Kind::axRaise) {
            desktop_.toFront(w->id());
            // A minimised window moves in the order but does not become the key window.
            if (!w->minimized()) desktop_.setKey(*desktop_.app(e->pid), w->id());
        } else if (w->closeButton == SimCloseButton::absent) {
            result = kAXErrorInvalidUIElement;
        } else if (w->closeButton == SimCloseButton::refuses) {
            result = kAXErrorCannotComplete;
        } else {
            desktop_.doClose(w->id());
        }
    }
    // Built from the element and not from w, since the window may have been closed just above.
    if (kind)
        desktop_.record(
            {.kind = *kind, .pid = e->pid, .window = e->window, .time = asked, .result = result});
    return result;
}

// Answered from the handle itself, without a message, so it neither waits nor notices that the
// process has gone.
AXError SimAccessibility::getPid(const AXUIElement& element, pid_t32& pid) {
    auto* e = asElement(element);
    if (!e) return kAXErrorIllegalArgument;
    pid = e->pid;
    return kAXErrorSuccess;
}

AXError SimAccessibility::observerCreate(pid_t32 pid, AXObserverCallback callback,
                                         AXObserver& observer) {
    observer.reset();
    SimApp* app = desktop_.app(pid);
    if (!app || !callback) return kAXErrorIllegalArgument;
    if (app->observerCreateFails) return kAXErrorFailure;
    auto o = std::make_shared<Observer>();
    o->pid = pid;
    o->callback = std::move(callback);
    // Decided once per observer: with failedRegistrations at 2, the counts 0 and 1 fail and 2
    // passes, so the first two observers can never register and the third can. Retrying takes a
    // new observer, not another call on the old one.
    o->canRegister = app->observersCreated_++ >= app->failedRegistrations;
    std::erase_if(observers_, [](auto& weak) { return weak.expired(); });
    // Kept as a weak reference: the caller's handle owns the observer, and dropping it ends
    // delivery. Expired entries were swept just before, so the list does not grow with each retry.
    observers_.push_back(o);
    observer = o;
    return kAXErrorSuccess;
}

AXError SimAccessibility::observerAddNotification(const AXObserver& observer,
                                                  const AXUIElement& element,
                                                  const std::string& notification) {
    auto* o = dynamic_cast<Observer*>(observer.get());
    if (!o) return kAXErrorInvalidUIElementObserver;
    auto* e = asElement(element);
    if (!e || e->pid != o->pid) return kAXErrorIllegalArgument;
    if (AXError err = message(*e, "AXObserverAddNotification")) return err;
    SimApp& app = *desktop_.app(e->pid);
    // An application still launching has no Accessibility side to register with.
    if (!o->canRegister || desktop_.dispatch_.now() < app.launchingUntil)
        return kAXErrorCannotComplete;
    // Names are kept per observer, without the element. The same name on a second element of the
    // app therefore counts as already registered, and notify() matches by name alone.
    if (!o->notifications.insert(notification).second) return kAXErrorNotificationAlreadyRegistered;
    return kAXErrorSuccess;
}

// Independent of registration, so the two may come in either order, but what is notified before
// both are in place is lost, not held back.
void SimAccessibility::addToMainRunLoop(const AXObserver& observer) {
    if (auto* o = dynamic_cast<Observer*>(observer.get())) o->inRunLoop = true;
}

void SimAccessibility::removeFromMainRunLoop(const AXObserver& observer) {
    if (auto* o = dynamic_cast<Observer*>(observer.get())) o->inRunLoop = false;
}

// Checks the observer twice: now, to decide whether to queue, and again on delivery, since it may
// be released or taken off the run loop in between. The task copies the weak reference, so a
// queued callback does not keep its observer alive.
void SimAccessibility::notify(pid_t32 pid, const std::string& name, const AXUIElement& element) {
    for (auto& weak : observers_) {
        auto o = weak.lock();
        if (!o || o->pid != pid || !o->inRunLoop || !o->notifications.count(name)) continue;
        desktop_.dispatch_.async([weak, element, name] {
            // Taken off the run loop (or released) before the source fired: nothing.
            if (auto live = weak.lock(); live && live->inRunLoop) {
                // A strong handle for the length of the callback, which may drop the owner's last
                // one.
                AXObserver handle = live;
                live->callback(handle, element, name);
            }
        });
    }
}

// Cuts the process's observers off from later notifications, even those still held by their
// owners, so an app that reuses the id cannot reach them. Callbacks already queued carry their own
// reference and can still arrive.
void SimAccessibility::forget(pid_t32 pid) {
    std::erase_if(observers_, [&](auto& weak) {
        auto o = weak.lock();
        return !o || o->pid == pid;
    });
}

}  // namespace pennik
