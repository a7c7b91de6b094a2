/*
 * Presents X11 clients grouped by process id as running applications that can be listed,
 * activated, hidden and shown again, and opens web addresses with xdg-open. Watcher events refresh
 * a snapshot of pids and are passed on to observers registered by notification name. Queries
 * answer from that snapshot under mutex_, so they need no round trip to the server. Requests that
 * change windows read the client list afresh and run as background jobs when called on the main
 * thread. Name, executable and icon are worked out once per process and cached until it goes.
 */
#include "platform/x11/X11Workspace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <span>

#include "platform/x11/X11RunningApplication.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that xdg-open
// inherits this process's environment.
extern char** environ;

namespace pennik {

namespace {

const std::string kSubsystem = "app.pennik.Pennik";
const std::string kCategory = "x11";

// Kinds of window the user switches to: a process with one is a regular
// application, one with only panels, docks or menus an accessory.
bool switchable(const X11Client& c) {
    // This test decides the regular policy and also which windows hide and activate may touch, so
    // a process's panels and docks stay in place when it is hidden.
    return !c.skipTaskbar && (c.type == X11WindowType::normal || c.type == X11WindowType::dialog);
}

// Follows the /proc link of the process. readlink writes no terminating zero, so the string is
// built from the returned length. A process that has gone, or whose link may not be read, gives
// nullopt.
std::optional<std::string> executableOf(std::int32_t pid) {
    std::array<char, 4096> path{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = readlink(link.c_str(), path.data(), path.size() - 1);
    if (n <= 0) return std::nullopt;
    return std::string(path.data(), static_cast<std::size_t>(n));
}

}  // namespace

X11Workspace::X11Workspace(X11Watcher& watcher, X11Clients& clients, X11Actions& actions,
                           Dispatch& dispatch, X11DesktopEntries& entries, Log& log,
                           std::int32_t selfPid)
    : watcher_(watcher),
      clients_(clients),
      actions_(actions),
      dispatch_(dispatch),
      entries_(entries),
      log_(log),
      self_(selfPid) {
    X11Watcher::Listener l;
    l.processAppeared = lifetime_.guard([this](std::int32_t pid) {
        // The snapshot comes first, so an observer of the launch that calls runningApplication
        // already finds the pid.
        refreshSnapshot();
        // Its name and icon are read off the main thread, ready when asked for.
        dispatch_.background(QoS::utility, [this, pid] { facts(pid); });
        if (pid != self_) notify(NSWorkspaceDidLaunchApplicationNotification, pid);
    });
    l.processGone = lifetime_.guard([this](std::int32_t pid) {
        if (pid == self_) return;
        // Observers are told before the erasing: notify goes through handle, which would put a
        // fresh entry back into apps_ if the old one were already gone. It also has to run before
        // the lock, as handle takes mutex_ itself.
        notify(NSWorkspaceDidTerminateApplicationNotification, pid);
        std::lock_guard lock(mutex_);
        apps_.erase(pid);
        facts_.erase(pid);
        hidden_.erase(pid);
        hiddenFlag_.erase(pid);
    });
    l.activated = lifetime_.guard([this](const X11Client& c, std::int32_t) {
        std::int32_t before;
        {
            std::lock_guard lock(mutex_);
            before = front_;
            front_ = c.pid;
        }
        // Moving between two windows of one process leaves the front pid as it was and sends
        // nothing.
        if (before != c.pid) notify(NSWorkspaceDidActivateApplicationNotification, c.pid);
    });
    l.desktopChanged = lifetime_.guard(
        [this](std::uint32_t) { notify(NSWorkspaceActiveSpaceDidChangeNotification, 0); });
    // unhide clears the flag before it restores windows, so the events its own work causes find no
    // flag here and the change is reported once, by unhide's job.
    l.minimized = lifetime_.guard([this](const X11Client& c, bool minimized) {
        if (minimized) return;
        // A window of a hidden process came back by other means: it is shown again.
        bool wasHidden;
        {
            std::lock_guard lock(mutex_);
            hidden_.erase(c.pid);
            wasHidden = hiddenFlag_.erase(c.pid) > 0;
        }
        if (wasHidden && onHiddenChanged) onHiddenChanged(c.pid, false);
    });
    l.updated = lifetime_.guard([this] { refreshSnapshot(); });
    watcher_.addListener(std::move(l));
    std::vector<std::int32_t> pids = watcher_.processes();
    // The entries are loaded before the first lookup, since facts matches each window class
    // against them.
    dispatch_.background(QoS::utility, [this, pids] {
        entries_.preload();
        for (std::int32_t pid : pids) facts(pid);
    });
    std::lock_guard lock(mutex_);
    // The window active at start sets the front process without a notification.
    if (const X11Client* a = watcher_.active()) front_ = a->pid;
}

X11Workspace::~X11Workspace() = default;

// Both sets are built before the lock is taken and then swapped in together, so a reader on
// another thread sees them from the same moment.
void X11Workspace::refreshSnapshot() {
    std::set<std::int32_t> running, regular;
    for (const X11Client& c : watcher_.clients()) {
        running.insert(c.pid);
        if (switchable(c)) regular.insert(c.pid);
    }
    std::lock_guard lock(mutex_);
    running_ = std::move(running);
    regular_ = std::move(regular);
}

// Creates the object on first request and returns the same one until the process goes, so callers
// may compare pointers. It takes mutex_, so callers must have released it.
RunningApp X11Workspace::handle(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    auto& app = apps_[pid];
    if (!app) app = std::make_shared<X11RunningApplication>(*this, pid);
    return app;
}

std::vector<RunningApp> X11Workspace::runningApplications() {
    std::set<std::int32_t> pids;
    {
        std::lock_guard lock(mutex_);
        pids = running_;
    }
    // This program is listed even while it has no window.
    pids.insert(self_);
    std::vector<RunningApp> out;
    for (std::int32_t pid : pids) out.push_back(handle(pid));
    return out;
}

RunningApp X11Workspace::frontmostApplication() {
    std::int32_t front;
    {
        std::lock_guard lock(mutex_);
        front = front_;
        // front_ can still name a process whose windows have left the snapshot; that counts as no
        // front application.
        if (front != self_ && !running_.count(front)) return nullptr;
    }
    return front ? handle(front) : nullptr;
}

RunningApp X11Workspace::runningApplication(std::int32_t pid) {
    {
        std::lock_guard lock(mutex_);
        if (pid != self_ && !running_.count(pid)) return nullptr;
    }
    return handle(pid);
}

// observers_ is not covered by mutex_, so adding observers and notifying belong on the same
// thread.
void X11Workspace::addObserver(const std::string& name,
                               std::function<void(const WorkspaceNotification&)> handler) {
    observers_[name].push_back(std::move(handler));
}

void X11Workspace::notify(const std::string& name, std::int32_t pid) {
    auto it = observers_.find(name);
    if (it == observers_.end()) return;
    WorkspaceNotification note{name, {}};
    // A pid of 0 means the event concerns no application, as with a desktop change, and userInfo
    // stays empty.
    if (pid) note.userInfo.emplace_back(NSWorkspaceApplicationKey, handle(pid));
    // Handlers may add observers; work on a copy.
    auto handlers = it->second;
    for (auto& h : handlers) h(note);
}

bool X11Workspace::openURL(const std::string& url) {
    auto logLine = [&](const char* format, const std::string& text) {
        const LogArg args[] = {text};
        log_.write(kSubsystem, kCategory, LogLevel::defaultLevel, format, args);
    };
    // The addresses of the Mac's privacy settings have no counterpart here:
    // nothing needs granting on X11.
    if (url.rfind("x-apple.systempreferences:", 0) == 0) {
        logLine("openURL %{public}s: no privacy settings to open on X11, nothing needs granting",
                url);
        return false;
    }
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        logLine("openURL %{public}s: not a web address, not opened", url);
        return false;
    }
    // The address is one argument of its own: no shell ever sees it.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself, 0 for success. A true result from openURL says
    // that xdg-open was started, not that a page was shown.
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv),
                     environ) != 0) {
        logLine("openURL %{public}s: xdg-open could not be started", url);
        return false;
    }
    // Reaped in the background so it leaves no zombie.
    dispatch_.background(QoS::utility, [child] { waitpid(child, nullptr, 0); });
    return true;
}

bool X11Workspace::isHidden(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    return hiddenFlag_.count(pid) > 0;
}

ActivationPolicy X11Workspace::policy(std::int32_t pid) const {
    if (pid == self_) return selfPolicy ? selfPolicy() : ActivationPolicy::accessory;
    std::lock_guard lock(mutex_);
    return regular_.count(pid) ? ActivationPolicy::regular : ActivationPolicy::accessory;
}

// hide, unhide and activate may be called on the main thread, which never
// waits for the server: there they hand the work to a background job.
void X11Workspace::offMain(std::function<void()> work) {
    if (dispatch_.isMainThread())
        dispatch_.background(QoS::userInteractive, std::move(work));
    else
        work();
}

// The flag changes at once; the windows change in a job. Jobs of hide and
// unhide take turns (actions_), so a quick hide then unhide restores what the
// hide put away, whichever job a thread starts first.
bool X11Workspace::hide(std::int32_t pid) {
    bool changed;
    {
        std::lock_guard lock(mutex_);
        // False when the process was already hidden. The job then still minimises windows opened
        // since, but reports no change.
        changed = hiddenFlag_.insert(pid).second;
    }
    offMain([this, pid, changed] {
        // turns_ is held for the whole job, mutex_ only for short stretches inside it. Keep that
        // order, turns_ first, or two jobs could block each other.
        std::lock_guard turn(turns_);
        {
            std::lock_guard lock(mutex_);
            if (!hiddenFlag_.count(pid)) return;  // shown again before this ran
        }
        auto all = clients_.frontToBackOf(pid);
        std::vector<xcb_window_t> put;
        // Windows already minimised are left out, so unhide does not bring back what was put away
        // before the hide.
        if (all)
            for (const X11Client& c : *all)
                if (c.pid == pid && !c.hidden && switchable(c)) put.push_back(c.window);
        {
            std::lock_guard lock(mutex_);
            // The list is stored before any window changes and keeps front-to-back order. A
            // repeated hide appends only new windows: [A, B] followed by a hide that finds C
            // becomes [A, B, C].
            auto& remembered = hidden_[pid];
            for (xcb_window_t w : put)
                if (std::find(remembered.begin(), remembered.end(), w) == remembered.end())
                    remembered.push_back(w);
        }
        for (xcb_window_t w : put) actions_.minimize(w);
        if (changed)
            dispatch_.async(lifetime_.guard([this, pid] {
                if (onHiddenChanged) onHiddenChanged(pid, true);
            }));
    });
    return true;
}

bool X11Workspace::unhide(std::int32_t pid) {
    {
        std::lock_guard lock(mutex_);
        // Not hidden counts as success, with nothing to do. Clearing the flag here also stops a
        // hide job that has not yet started its work.
        if (!hiddenFlag_.erase(pid)) return true;
    }
    offMain([this, pid] {
        std::lock_guard turn(turns_);
        std::vector<xcb_window_t> windows;
        {
            std::lock_guard lock(mutex_);
            auto it = hidden_.find(pid);
            if (it != hidden_.end()) {
                windows = std::move(it->second);
                hidden_.erase(it);
            }
        }
        // Back to front, so that the one in front before ends in front again.
        for (auto w = windows.rbegin(); w != windows.rend(); ++w) actions_.activate(*w);
        dispatch_.async(lifetime_.guard([this, pid] {
            if (onHiddenChanged) onHiddenChanged(pid, false);
        }));
    });
    return true;
}

bool X11Workspace::activate(std::int32_t pid) {
    // Off the main thread unhide runs to its end before the search below, so the restored windows
    // can be picked.
    if (isHidden(pid)) unhide(pid);
    auto work = [this, pid] {
        X11RootState root;
        auto all = clients_.frontToBackOf(pid, &root);
        if (!all) return false;
        const X11Client* pick = nullptr;
        for (const X11Client& c : *all) {
            if (c.pid != pid || !switchable(c)) continue;
            // The frontmost switchable window is the fallback; the first one that is neither
            // minimised nor on another desktop replaces it and ends the search. With A minimised,
            // B on another desktop and C visible here, C is chosen; without C, A is.
            if (!pick) pick = &c;
            if (!c.hidden && X11Clients::onDesktop(c, root.currentDesktop)) {
                pick = &c;
                break;
            }
        }
        return pick && actions_.activate(pick->window);
    };
    if (!dispatch_.isMainThread()) return work();
    offMain([work] { work(); });
    // On the main thread true only means the request was queued; elsewhere the caller gets the
    // actual outcome.
    return true;
}

// mutex_ is released during the slow reads, so two threads may work out the same pid at once; the
// later result simply replaces the earlier.
X11Workspace::Facts X11Workspace::facts(std::int32_t pid) {
    {
        std::lock_guard lock(mutex_);
        auto it = facts_.find(pid);
        if (it != facts_.end()) return it->second;
    }
    Facts f;
    if (!clients_.isSynthetic(pid)) f.executable = executableOf(pid);
    X11Connection& conn = clients_.connection();
    // One of its windows tells its class and carries its icon.
    std::optional<X11Client> sample;
    if (auto all = clients_.frontToBackOf(pid))
        for (X11Client& c : *all)
            if (c.pid == pid) {
                sample = std::move(c);
                break;
            }
    if (pid == self_) {
        f.name = "펜닉";
    } else if (sample) {
        auto entry = entries_.match(sample->wmClass.className, sample->wmClass.instance,
                                    f.executable.value_or(""));
        if (entry) {
            f.name = !entry->koreanName.empty() ? entry->koreanName : entry->name;
            f.bundleId = entry->id;
            f.icon = icons_.find(entry->icon, 64);
        } else if (!sample->wmClass.className.empty()) {
            f.name = sample->wmClass.className;
        } else if (!sample->wmClass.instance.empty()) {
            f.name = sample->wmClass.instance;
        }
        // Reached when no entry matched and also when the matched entry's icon was not found. The
        // request counts its length in 32-bit words, while the reply's value length is in bytes: a
        // 16 by 16 icon is 2 + 256 = 258 words, or 1032 bytes.
        if (!f.icon) {
            auto r = conn.reply(
                xcb_get_property_reply,
                xcb_get_property(conn.xcb(), 0, sample->window, conn.atom(X11Atom::_NET_WM_ICON),
                                 XCB_ATOM_CARDINAL, 0,
                                 static_cast<std::uint32_t>(X11Properties::kMaxIconWords)));
            if (r && r->format == 32) {
                auto length = xcb_get_property_value_length(r.get());
                std::span<const std::uint8_t> bytes(
                    static_cast<const std::uint8_t*>(xcb_get_property_value(r.get())),
                    length > 0 ? static_cast<std::size_t>(length) : 0);
                f.icon = X11Properties::icon(32, bytes, 64);
            }
        }
    } else {
        // Returned without caching, otherwise a process asked about before its first window
        // appeared would stay nameless.
        return f;  // nothing known yet: ask again later
    }
    std::lock_guard lock(mutex_);
    facts_[pid] = f;
    return f;
}

}  // namespace pennik
