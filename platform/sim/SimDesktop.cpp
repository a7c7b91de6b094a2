/*
 * Holds the state of a simulated Mac desktop: processes, windows, displays with their desktops,
 * focus order and a log of requests. Public calls look up or check their target and mostly hand on
 * to the private do... functions, which change the state and tell the Accessibility observers and
 * the workspace. Ids tie the parts together: stack_ lists window ids front to back,
 * activationOrder_ lists process ids with the latest first. Each id in stack_ must also be in
 * windows_, because loops over the stack use the window they look up directly.
 */
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimProcessInfo.h"
#include "platform/sim/SimRunningApplication.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/SimSymbols.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/SimWorkspace.h"

namespace pennik {

namespace {

// Spreads neighbouring process ids over different colours: the product wraps at 32 bits, its upper
// 24 bits become the colour and the top byte is fixed at 0xFF. For pid 1 the product is
// 0x9E3779B1, which gives 0xFF9E3779.
std::uint32_t iconColour(std::int32_t pid) {
    return 0xFF000000u | ((static_cast<std::uint32_t>(pid) * 2654435761u) >> 8 & 0xFFFFFFu);
}

}  // namespace

// programs_ takes a reference to the object workspace_ owns. Members are initialised in the order
// the class declares them, so workspace_ has to be declared first.
SimDesktop::SimDesktop()
    : capture_(*this),
      accessibility_(std::make_unique<SimAccessibility>(*this)),
      windowServer_(std::make_unique<SimWindowServer>(*this)),
      workspace_(std::make_unique<SimWorkspace>(*this)),
      programs_(std::make_unique<SimApps>(*workspace_)),
      symbols_(std::make_unique<SimSymbols>(*this)),
      screens_(std::make_unique<SimScreens>(*this)),
      process_(std::make_unique<SimProcessInfo>(kSelfPid)),
      sound_(std::make_unique<SimSound>([this] {
          dispatch_.requireMain("NSSound beep");
          record({.kind = SimRequest::Kind::beep});
      })) {
    addDisplay();
    mainDisplay_ = displays_.front().id;
    launch({.name = "Pennik",
            .bundleId = "app.pennik",
            .executable = "/Applications/Pennik.app/Contents/MacOS/Pennik",
            .policy = ActivationPolicy::accessory,
            .pid = kSelfPid});
}

SimDesktop::~SimDesktop() {
    // Queued tasks such as the one from screensChanged() hold a bare this, so the queue is drained
    // while the object is still whole. Only then does the desktop give up its reference to the
    // token that changeTrust() checks.
    dispatch_.drain();
    alive_.reset();
}

MacPlatform SimDesktop::platform() {
    return MacPlatform{{dispatch_, defaults_, bundle_, log_, *accessibility_, *programs_, *process_,
                        *sound_, keys_, capture_, *screens_, mouse_, loginItems_, notifications_,
                        application_, settings.words, windowManager_},
                       *accessibility_,
                       *windowServer_,
                       *workspace_,
                       *symbols_};
}

// ---- applications

SimApp& SimDesktop::self() {
    // The lookup cannot come back null once construction is over: the constructor launches
    // kSelfPid and quit() refuses to end it.
    return *app(kSelfPid);
}

SimApp& SimDesktop::launch(SimAppSpec spec) {
    std::int32_t pid = spec.pid;
    if (pid == 0) {
        while (app(nextPid_)) ++nextPid_;
        // Ids given explicitly can lie in the counter's way, so taken ones are skipped: with
        // nextPid_ at 500 and both 500 and 501 running, the process gets 502 and the counter moves
        // to 503.
        pid = nextPid_++;
    } else if (app(pid)) {
        throw std::invalid_argument("process id already running");
    }
    // Allocated on its own so that its address stays the same while apps_ grows; the handle,
    // runningByPid_ and the caller's reference all rely on that.
    auto a = std::make_unique<SimApp>();
    a->pid_ = pid;
    a->name = spec.name;
    a->bundleId = spec.bundleId;
    a->executable = spec.executable;
    if (!a->executable && spec.name)
        a->executable = "/Applications/" + *spec.name + ".app/Contents/MacOS/" + *spec.name;
    a->policy = spec.policy;
    if (!spec.noIcon) a->icon = spec.icon ? *spec.icon : Image::filled(32, 32, iconColour(pid));
    a->handle_ = std::make_shared<SimRunningApplication>(*this, *a, alive_);
    apps_.push_back(std::move(a));
    SimApp& launched = *apps_.back();
    // Registered before the launch is announced, so a listener can already find the process by its
    // id. Launching does not activate it.
    runningByPid_[pid] = &launched;
    notifyWorkspace(NSWorkspaceDidLaunchApplicationNotification, &launched);
    return launched;
}

void SimDesktop::quit(SimApp& a) {
    if (!a.running_) return;
    if (a.pid_ == kSelfPid) throw std::invalid_argument("the program itself cannot quit here");
    // windowsOf() returns a separate list, which lets the loop erase from stack_. The window's id
    // is used on the stack first, since erasing from windows_ destroys the window.
    for (SimWindow* w : windowsOf(a.pid_)) {
        stack_.erase(std::remove(stack_.begin(), stack_.end(), w->id()), stack_.end());
        windows_.erase(w->id());
    }
    a.key_.reset();
    // The object stays in apps_ after this, so references to an ended process remain valid; it
    // only drops out of the lookups for running ones.
    a.running_ = false;
    runningByPid_.erase(a.pid_);
    accessibility_->forget(a.pid_);
    std::erase(activationOrder_, a.pid_);
    // Comes after the process has left runningByPid_ and activationOrder_, so it cannot be chosen
    // as its own successor. The successor is activated before the termination is announced.
    if (frontmost_ == a.pid_) frontmostLeaves(a.pid_);
    notifyWorkspace(NSWorkspaceDidTerminateApplicationNotification, &a);
}

void SimDesktop::activate(SimApp& a) {
    doActivate(a, std::nullopt);
}
void SimDesktop::hide(SimApp& a) {
    doSetHidden(a, true);
}
void SimDesktop::unhide(SimApp& a) {
    doSetHidden(a, false);
}

SimApp* SimDesktop::app(std::int32_t pid) {
    auto found = runningByPid_.find(pid);
    return found == runningByPid_.end() ? nullptr : found->second;
}

SimApp* SimDesktop::frontmost() {
    // Zero stands for no frontmost application.
    return frontmost_ ? app(frontmost_) : nullptr;
}

std::vector<SimApp*> SimDesktop::running() {
    std::vector<SimApp*> out;
    for (auto& a : apps_)
        if (a->running_) out.push_back(a.get());
    return out;
}

// ---- windows

WindowId SimDesktop::open(SimApp& a, SimWindowSpec spec) {
    if (!a.running_) throw std::invalid_argument("application not running");
    WindowId id = spec.id;
    if (id == 0) {
        while (windows_.count(nextWindow_)) ++nextWindow_;
        id = nextWindow_++;
    } else if (windows_.count(id)) {
        throw std::invalid_argument("window number in use");
    }
    auto w = std::make_unique<SimWindow>();
    w->id_ = id;
    w->pid_ = a.pid_;
    w->title = spec.title;
    w->bounds = spec.bounds;
    w->layer = spec.layer;
    w->alpha = spec.alpha;
    w->subrole = spec.subrole;
    w->minimized_ = spec.minimized;
    w->closeButton = spec.closeButton;
    if (spec.spaces) {
        // A list given by the caller is taken as it is. An empty one means the window shows on
        // every desktop, see onCurrentSpace().
        w->spaces = *spec.spaces;
    } else {
        // The window goes to the current desktop of the display it overlaps most. With displays
        // spanning x 0 to 1000 and 1000 to 2000, a window from 900 to 1200 and 100 high covers
        // 10000 on the first and 20000 on the second, so it lands on the second. On a tie the
        // earlier display wins, and without any overlap the main display is used, then the first.
        const Display* home = nullptr;
        double best = 0;
        for (auto& d : displays_) {
            Rect i = d.spec.bounds.intersection(spec.bounds);
            if (!i.isNull() && i.width() * i.height() > best) {
                best = i.width() * i.height();
                home = &d;
            }
        }
        if (!home && mainDisplay_) home = display(*mainDisplay_);
        if (!home && !displays_.empty()) home = &displays_.front();
        if (home) w->spaces = {home->current};
    }
    SimWindow& opened = *w;
    windows_[id] = std::move(w);
    // The window is stored and stacked before AXWindowCreated goes out, so a listener can look it
    // up. A minimised window is stacked too but does not become the key window.
    place(opened);
    notifyAX(a.pid_, "AXWindowCreated", windowElement(id));
    if (!opened.minimized_) setKey(a, id);
    return id;
}

void SimDesktop::close(WindowId id) {
    if (findWindow(id)) doClose(id);
}

void SimDesktop::focus(WindowId id) {
    SimWindow& w = window(id);
    SimApp* a = app(w.pid_);
    if (!a) return;
    // doActivate() raises only windows that are not minimised, so the window has to be restored
    // first.
    if (w.minimized_) doMinimize(w, false);
    doActivate(*a, id);
}

void SimDesktop::minimize(WindowId id) {
    doMinimize(window(id), true);
}
void SimDesktop::deminimize(WindowId id) {
    doMinimize(window(id), false);
}
void SimDesktop::raise(WindowId id) {
    // Called only because it throws for an unknown id; otherwise toFront() would put a number into
    // the stack that has no window behind it. Raising changes neither the key window nor the
    // frontmost application.
    window(id);
    toFront(id);
}

SimWindow& SimDesktop::window(WindowId id) {
    auto* w = findWindow(id);
    if (!w) throw std::out_of_range("no such window");
    return *w;
}

SimWindow* SimDesktop::findWindow(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<WindowId> SimDesktop::stacking() {
    return stack_;
}

bool SimDesktop::onScreen(WindowId id) {
    auto* w = findWindow(id);
    return w && windowOnScreen(*w);
}

// ---- displays and desktops

CGDirectDisplayID SimDesktop::addDisplay(SimDisplaySpec spec) {
    // A display starts with one desktop, which is also its current one. Desktop ids come from a
    // single counter for all displays, so an id belongs to one display only.
    Display d{nextDisplay_++, spec, {nextSpace_}, nextSpace_};
    ++nextSpace_;
    displays_.push_back(d);
    if (!mainDisplay_) mainDisplay_ = d.id;
    screensChanged();
    return d.id;
}

void SimDesktop::resizeDisplay(CGDirectDisplayID id, Rect bounds) {
    Display* d = display(id);
    if (!d) throw std::out_of_range("no such display");
    d->spec.bounds = bounds;
    screensChanged();
}

void SimDesktop::screensChanged() {
    // As the system's screen-parameters notification: later, on the main thread.
    if (screens_)
        dispatch_.async([this] {
            // The handler is looked up when the task runs, and each change of the displays queues
            // a call of its own.
            if (screens_->onChange) screens_->onChange();
        });
}

void SimDesktop::removeDisplay(CGDirectDisplayID id) {
    std::erase_if(displays_, [&](const Display& d) { return d.id == id; });
    // The first remaining display takes over as main. Windows keep their desktop ids, so those
    // that were only on the removed display's desktops no longer count as on screen.
    if (mainDisplay_ == id)
        mainDisplay_ = displays_.empty() ? std::nullopt : std::optional(displays_.front().id);
    screensChanged();
}

std::vector<CGDirectDisplayID> SimDesktop::displays() {
    std::vector<CGDirectDisplayID> out;
    for (auto& d : displays_) out.push_back(d.id);
    return out;
}

SpaceId SimDesktop::addSpace(CGDirectDisplayID id) {
    Display* d = display(id);
    if (!d) throw std::out_of_range("no such display");
    // The new desktop goes last and does not become current; switchSpace() does that.
    d->spaces.push_back(nextSpace_);
    return nextSpace_++;
}

SpaceId SimDesktop::currentSpace(CGDirectDisplayID id) {
    Display* d = display(id);
    if (!d) throw std::out_of_range("no such display");
    return d->current;
}

void SimDesktop::switchSpace(CGDirectDisplayID id, SpaceId space) {
    Display* d = display(id);
    if (!d || std::find(d->spaces.begin(), d->spaces.end(), space) == d->spaces.end())
        throw std::out_of_range("no such space on that display");
    // Switching to the desktop already shown is silent, so listeners hear only of real changes.
    if (d->current == space) return;
    d->current = space;
    notifyWorkspace(NSWorkspaceActiveSpaceDidChangeNotification, nullptr);
}

void SimDesktop::setMainDisplay(std::optional<CGDirectDisplayID> id) {
    // With no main display, or an id that no display has, open() falls back to the first display.
    mainDisplay_ = id;
}

void SimDesktop::showDesktop() {
    // Only the flag changes. listedBounds() works out the pushed-aside positions from it, so the
    // windows' own bounds are still there when the mode ends.
    showingDesktop_ = true;
}

void SimDesktop::endShowDesktop() {
    showingDesktop_ = false;
}

void SimDesktop::changeTrust(bool trusted, double after, bool notify) {
    dispatch_.after(after, [this, trusted, notify, alive = std::weak_ptr<char>(alive_)] {
        // The desktop may be gone before the delay has passed, so the task checks the token before
        // it touches any member.
        if (!alive.lock()) return;
        // Set before the notification is posted, so a listener that asks again gets the new
        // answer.
        settings.trusted = trusted;
        if (notify) notifications_.post(kTrustChangedNotification);
    });
}

AXUIElement SimDesktop::appElement(std::int32_t pid) {
    return SimAccessibility::make(SimAccessibility::Element::Kind::application, pid);
}

AXUIElement SimDesktop::windowElement(WindowId id) {
    // For a window that no longer exists the element is still made, with process id 0.
    auto* w = findWindow(id);
    return SimAccessibility::make(SimAccessibility::Element::Kind::window, w ? w->pid_ : 0, id);
}

// ---- the request log

std::vector<SimRequest> SimDesktop::requests() const {
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

std::vector<SimRequest> SimDesktop::requests(SimRequest::Kind kind) const {
    std::lock_guard lock(requestsMutex_);
    std::vector<SimRequest> out;
    for (auto& r : requests_)
        if (r.kind == kind) out.push_back(r);
    return out;
}

std::size_t SimDesktop::count(SimRequest::Kind kind) const {
    return requests(kind).size();
}

void SimDesktop::clearRequests() {
    std::lock_guard lock(requestsMutex_);
    requests_.clear();
}

std::map<std::string, int> SimDesktop::privateCalls() const {
    std::lock_guard lock(requestsMutex_);
    return privateCalls_;
}

void SimDesktop::record(SimRequest request) {
    // A time of zero counts as not given and is replaced by the current virtual time.
    if (request.time == 0) request.time = dispatch_.now();
    std::lock_guard lock(requestsMutex_);
    requests_.push_back(std::move(request));
}

void SimDesktop::countCall(const std::string& name) {
    std::lock_guard lock(requestsMutex_);
    ++privateCalls_[name];
}

// ---- the desktop's own changes

void SimDesktop::doActivate(SimApp& a, std::optional<WindowId> inFront, bool endsShowDesktop) {
    // Runs in a fixed order: unhide, choose a window, switch to its desktop, raise it and give it
    // the keyboard, then record and announce the new frontmost application.
    if (!a.running_) return;
    // frontmostLeaves() passes false here, so an application that merely inherits the front does
    // not end the mode.
    if (showingDesktop_ && endsShowDesktop) endShowDesktop();
    if (a.hidden_) doSetHidden(a, false);
    std::optional<WindowId> front;
    if (inFront) {
        // A requested window counts only if it exists and belongs to this application; otherwise
        // one is chosen below.
        if (auto* w = findWindow(*inFront); w && w->pid_ == a.pid_) front = *inFront;
    }
    if (!front) {
        // The key window, else the frontmost one, preferring those on the current desktop.
        std::vector<WindowId> candidates;
        // Candidates are the key window, then the stack from front to back. The first on a current
        // desktop wins, else the first of all: with key window 7 on another desktop and window 9
        // on this one, 9 is chosen.
        if (a.key_ && !window(*a.key_).minimized_) candidates.push_back(*a.key_);
        for (WindowId id : stack_)
            if (auto* w = findWindow(id); w->pid_ == a.pid_ && !w->minimized_)
                candidates.push_back(id);
        auto here = std::find_if(candidates.begin(), candidates.end(),
                                 [&](WindowId id) { return onCurrentSpace(window(id)); });
        if (here != candidates.end())
            front = *here;
        else if (!candidates.empty())
            front = candidates.front();
    }
    // With no window, or only minimised ones, this part is skipped and the application still
    // becomes frontmost.
    if (front && !window(*front).minimized_) {
        // Like the Mac, activation moves to a desktop that holds the window.
        SimWindow& w = window(*front);
        // A window with an empty desktop list counts as being on the current one, so
        // spaces.front() below has an element to return.
        if (!onCurrentSpace(w))
            for (auto& d : displays_)
                if (std::find(d.spaces.begin(), d.spaces.end(), w.spaces.front()) !=
                    d.spaces.end()) {
                    switchSpace(d.id, w.spaces.front());
                    break;
                }
        toFront(*front);
        setKey(a, *front);
    }
    // Activating the application that is already in front can change its window but sends no
    // second notification.
    if (frontmost_ != a.pid_) {
        frontmost_ = a.pid_;
        // Removing the old entry first keeps each process in the list once, with the latest at the
        // front.
        std::erase(activationOrder_, a.pid_);
        activationOrder_.insert(activationOrder_.begin(), a.pid_);
        keys_.setFrontmost(a.pid_);
        notifyWorkspace(NSWorkspaceDidActivateApplicationNotification, &a);
    }
}

void SimDesktop::doSetHidden(SimApp& a, bool hidden) {
    if (!a.running_ || a.hidden_ == hidden) return;
    // Set before frontmostLeaves() runs. The windows stay in the stack; windowOnScreen() filters
    // them by this flag.
    a.hidden_ = hidden;
    notifyAX(a.pid_, hidden ? "AXApplicationHidden" : "AXApplicationShown", appElement(a.pid_));
    if (hidden && frontmost_ == a.pid_) frontmostLeaves(a.pid_);
}

void SimDesktop::frontmostLeaves(std::int32_t pid) {
    // Passes the front to the most recently active application that is running, visible and of
    // regular policy. With the order 30, 20, 10, when 30 leaves and 20 is an accessory, 10 is
    // activated. One that was never activated is not in the list and is not considered.
    for (std::int32_t next : activationOrder_) {
        SimApp* a = app(next);
        if (next != pid && a && !a->hidden_ && a->policy == ActivationPolicy::regular) {
            doActivate(*a, std::nullopt, false);
            // The loop must end here, because doActivate() has just reordered the list it walks.
            return;
        }
    }
    frontmost_ = 0;
    keys_.setFrontmost(0);
}

void SimDesktop::doMinimize(SimWindow& w, bool minimized) {
    if (w.minimized_ == minimized) return;
    SimApp* a = app(w.pid_);
    w.minimized_ = minimized;
    notifyAX(w.pid_, minimized ? "AXWindowMiniaturized" : "AXWindowDeminiaturized",
             windowElement(w.id_));
    if (!a) return;
    if (minimized) {
        // The keyboard passes to the application's frontmost window that is not minimised. The
        // flag on this window is already set, so the search skips it; if nothing is left there is
        // no key window.
        if (a->key_ == w.id_) {
            std::optional<WindowId> next;
            for (WindowId id : stack_)
                if (auto* o = findWindow(id); o->pid_ == w.pid_ && !o->minimized_) {
                    next = id;
                    break;
                }
            if (next)
                setKey(*a, next);
            else
                a->key_.reset();
        }
    } else {
        // A minimised window keeps its place in the stack, so it is taken out before place()
        // inserts it again; otherwise its id would be there twice.
        stack_.erase(std::remove(stack_.begin(), stack_.end(), w.id_), stack_.end());
        place(w);
        setKey(*a, w.id_);
    }
}

void SimDesktop::doClose(WindowId id) {
    SimWindow* w = findWindow(id);
    if (!w) return;
    // Kept aside because erasing the window below destroys it, and the search for the next key
    // window needs the process id.
    std::int32_t pid = w->pid_;
    stack_.erase(std::remove(stack_.begin(), stack_.end(), id), stack_.end());
    windows_.erase(id);
    SimApp* a = app(pid);
    if (a && a->key_ == id) {
        a->key_.reset();
        for (WindowId other : stack_)
            if (auto* o = findWindow(other); o->pid_ == pid && !o->minimized_) {
                setKey(*a, other);
                break;
            }
    }
}

void SimDesktop::setKey(SimApp& a, std::optional<WindowId> id) {
    // Observers hear only of a real change, and clearing the key window tells them nothing. One
    // window serves as both focused and main window, hence the two notifications.
    if (a.key_ == id) return;
    a.key_ = id;
    if (!id) return;
    notifyAX(a.pid_, "AXFocusedWindowChanged", windowElement(*id));
    notifyAX(a.pid_, "AXMainWindowChanged", windowElement(*id));
}

void SimDesktop::toFront(WindowId id) {
    stack_.erase(std::remove(stack_.begin(), stack_.end(), id), stack_.end());
    stack_.insert(stack_.begin(), id);
}

void SimDesktop::place(SimWindow& w) {
    // A window of the frontmost application comes up in front; one of a
    // background application in front of that application's other windows,
    // or just behind the front window when it has none.
    if (frontmost_ == 0 || frontmost_ == w.pid_ || stack_.empty()) {
        stack_.insert(stack_.begin(), w.id_);
        return;
    }
    for (auto it = stack_.begin(); it != stack_.end(); ++it)
        if (findWindow(*it)->pid_ == w.pid_) {
            // Inserting invalidates the iterator, so the function returns at once.
            stack_.insert(it, w.id_);
            return;
        }
    for (auto it = stack_.begin(); it != stack_.end(); ++it)
        if (findWindow(*it)->pid_ == frontmost_) {
            // With F1, F2, B1 stacked and F in front, a first window of C gives F1, C1, F2, B1,
            // while a second window of B gives F1, F2, B2, B1.
            stack_.insert(it + 1, w.id_);
            return;
        }
    // Reached when neither this application nor the frontmost one has a window in the stack.
    stack_.insert(stack_.begin(), w.id_);
}

void SimDesktop::notifyAX(std::int32_t pid, const std::string& name, AXUIElement element) {
    accessibility_->notify(pid, name, element);
}

void SimDesktop::notifyWorkspace(const std::string& name, SimApp* a) {
    WorkspaceNotification n{name, {}};
    // A change of desktop concerns no single application, so it is posted with empty user info.
    if (a) n.userInfo.emplace_back(NSWorkspaceApplicationKey, a->handle_);
    workspace_->post(n);
}

// ---- what is where

bool SimDesktop::isCurrent(SpaceId space) const {
    for (auto& d : displays_)
        if (d.current == space) return true;
    return false;
}

bool SimDesktop::onCurrentSpace(const SimWindow& w) const {
    // An empty list stands for a window that shows on every desktop.
    if (w.spaces.empty()) return true;
    return std::any_of(w.spaces.begin(), w.spaces.end(), [&](SpaceId s) { return isCurrent(s); });
}

bool SimDesktop::windowOnScreen(const SimWindow& w) const {
    if (w.minimized_) return false;
    auto owner = runningByPid_.find(w.pid_);
    if (owner != runningByPid_.end() && owner->second->hidden_) return false;
    // Position plays no part: a window lying outside all displays still counts as on screen if its
    // desktop is current.
    return onCurrentSpace(w);
}

Rect SimDesktop::listedBounds(const SimWindow& w) const {
    if (!showingDesktop_ || w.layer != 0 || displays_.empty()) return w.bounds;
    // The Dock pushes every normal window past the right edge of all displays.
    double minX = displays_.front().spec.bounds.minX(), maxX = displays_.front().spec.bounds.maxX();
    for (auto& d : displays_) {
        minX = std::min(minX, d.spec.bounds.minX());
        maxX = std::max(maxX, d.spec.bounds.maxX());
    }
    Rect r = w.bounds;
    // Windows keep their distance from the left edge of the leftmost display. With one display
    // from 0 to 1440, a window at x 200 is listed at 1440 + 10 + 200 = 1650; one that starts left
    // of that edge is listed at 1450. Height and vertical position stay as they are.
    r.origin.x = maxX + 10 + std::max(0.0, w.bounds.minX() - minX);
    return r;
}

std::vector<SimWindow*> SimDesktop::windowsOf(std::int32_t pid) {
    std::vector<SimWindow*> out;
    // The result runs front to back and includes minimised windows, which stay in the stack.
    for (WindowId id : stack_)
        if (auto* w = findWindow(id); w->pid_ == pid) out.push_back(w);
    return out;
}

SimDesktop::Display* SimDesktop::display(CGDirectDisplayID id) {
    // The pointer refers into displays_, so it must not be kept across adding or removing a
    // display.
    for (auto& d : displays_)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace pennik
