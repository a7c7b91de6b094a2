/*
 * Keeps the set of watched processes current and turns system events into fresh window reads.
 * Workspace notifications add or drop process records, and each record gets an Accessibility
 * observer whose notifications lead to a scan. Accessibility reads and registrations run in
 * background tasks; their results return through dispatch.async to callbacks wrapped by
 * lifetime_.guard, and only those touch the store. Focus reads feed the recency list. start has to
 * succeed first, since it installs the workspace observers.
 */
#include <set>
#include <utility>

#include "windows/WindowStore.h"

namespace pennik {

void WindowStore::start() {
    // Trust is checked before started_ is set, so a call made without the permission leaves the
    // store ready for a later call. Once started, further calls return here and the observers are
    // not added twice.
    if (started_ || !platform_.accessibility.isProcessTrusted()) return;
    started_ = true;

    // One reading serves both the recency seed and the owner check at the end.
    WindowReadings reading = readings();
    std::vector<std::uint32_t> onScreen;
    for (const WindowReadings::Entry& window : reading.onScreen()) onScreen.push_back(window.id);
    // Seeded before any process is added, so the on-screen order is in place before the first scan
    // result can merge.
    recency_.addAll(onScreen, {});

    auto on = [this](const char* name, std::function<void(const RunningApp&)> handler) {
        platform_.workspace.addObserver(
            name,
            lifetime_.guard([handler = std::move(handler)](const WorkspaceNotification& note) {
                handler(note.application());
            }));
    };
    on(NSWorkspaceDidLaunchApplicationNotification, [this](const RunningApp& app) {
        if (app) watch(app);
    });
    on(NSWorkspaceDidTerminateApplicationNotification, [this](const RunningApp& app) {
        if (app) forget(app->processIdentifier());
    });
    on(NSWorkspaceDidActivateApplicationNotification, [this](const RunningApp& app) {
        if (!app) return;
        const std::int32_t pid = app->processIdentifier();
        // Must come before scan, which returns at once for a process without a record.
        watch(app);
        readFocus(pid);
        scan(pid);
    });
    on(NSWorkspaceActiveSpaceDidChangeNotification, [this](const RunningApp&) { scanAll(); });

    const std::int32_t self = platform_.process.processIdentifier();
    for (const RunningApp& app : platform_.workspace.runningApplications()) {
        if (!app) continue;
        const std::int32_t pid = app->processIdentifier();
        if (apps_.count(pid) || pid <= 0) continue;
        // Our own process is taken whatever its policy. Other non-regular processes get in only
        // through watchWindowOwners, by having a large enough window on screen.
        if (app->activationPolicy() != ActivationPolicy::regular && pid != self) continue;
        addApp(app);
    }
    watchWindowOwners(reading);
}

RunningApp WindowStore::running(std::int32_t pid) const {
    auto found = apps_.find(pid);
    return found == apps_.end() ? nullptr : found->second->running;
}

void WindowStore::addApp(const RunningApp& running) {
    auto app = std::make_shared<App>();
    app->running = running;
    app->icon = running->icon();
    const std::int32_t pid = running->processIdentifier();
    // The record must be stored before the next two calls, as both look it up by pid and do
    // nothing without it.
    apps_[pid] = std::move(app);
    observe(pid, 0);
    scan(pid);
}

void WindowStore::watch(const RunningApp& app) {
    if (!app) return;
    const std::int32_t pid = app->processIdentifier();
    if (apps_.count(pid) || pid <= 0) return;
    if (app->activationPolicy() != ActivationPolicy::regular &&
        pid != platform_.process.processIdentifier())
        return;
    addApp(app);
}

void WindowStore::watchWindowOwners(WindowReadings& readings) {
    std::set<std::int32_t> owners;
    // A 250 by 120 window makes its owner count, a 250 by 90 one does not. The set leaves one
    // lookup per process however many windows it has.
    for (const WindowReadings::Entry& window : readings.onScreen())
        if (window.size.width >= 200 && window.size.height >= 100) owners.insert(window.pid);
    for (std::int32_t owner : owners) {
        if (apps_.count(owner)) continue;
        RunningApp app = platform_.workspace.runningApplication(owner);
        if (!app) continue;
        const std::int32_t pid = app->processIdentifier();
        if (apps_.count(pid) || pid <= 0) continue;
        addApp(app);
    }
}

void WindowStore::observe(std::int32_t pid, int attempt) {
    auto found = apps_.find(pid);
    if (found == apps_.end()) return;
    // Each registration chain belongs to one record; a record made later for
    // the same process starts its own.
    std::weak_ptr<App> record = found->second;

    AXObserverCallback callback = lifetime_.guard(
        [this](const AXObserver&, const AXUIElement& element, const std::string& name) {
            // When the owner can't be read, 0 stands in. No record is added here under 0, so the
            // scan in changed finds nothing, while a minimized window is still marked through its
            // element.
            pid_t32 owner = 0;
            if (platform_.accessibility.getPid(element, owner) != kAXErrorSuccess) owner = 0;
            changed(owner, name, element);
        });
    auto done = lifetime_.guard([this, pid, attempt, record](const AXObserver& observer,
                                                             bool registered) {
        auto app = record.lock();
        auto now = apps_.find(pid);
        if (!app || now == apps_.end() || now->second != app) return;  // quit meanwhile
        if (registered) {
            // Kept in the record so that forget can take it off the run loop again.
            app->observer = observer;
            platform_.accessibility.addToMainRunLoop(observer);
            // The scan from addApp may have read the windows before registration finished; this
            // one picks up what opened in between.
            scan(pid);
            return;
        }
        // Attempts 0 to 5 each schedule another, with delays growing from 0.5 to 3.0, so a process
        // that accepts no notification is tried seven times.
        if (attempt > 5) return;
        platform_.dispatch.after((attempt + 1) * 0.5, lifetime_.guard([this, pid, attempt, record] {
            auto app = record.lock();
            auto now = apps_.find(pid);
            if (app && now != apps_.end() && now->second == app) observe(pid, attempt + 1);
        }));
    });

    Accessibility& ax = platform_.accessibility;
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QoS::utility, [&ax, &dispatch, pid, callback, done] {
        AXObserver observer;
        if (ax.observerCreate(pid, callback, observer) != kAXErrorSuccess || !observer) return;
        // One accepted notification is enough; a retry follows only if none was.
        bool registered = false;
        if (AXUIElement app = ax.createApplication(pid)) {
            ax.setMessagingTimeout(app, kMessagingTimeout);
            for (const char* note : notes)
                if (ax.observerAddNotification(observer, app, note) == kAXErrorSuccess)
                    registered = true;
        }
        dispatch.async(
            [done, observer = std::move(observer), registered] { done(observer, registered); });
    });
}

void WindowStore::changed(std::int32_t pid, const std::string& name, const AXUIElement& element) {
    if (name == "AXApplicationShown") quietlyHidden_.erase(pid);
    if (name == "AXWindowMiniaturized") {
        if (auto id = calls_.windowNumber(element)) {
            auto found = items_.find(*id);
            if (found != items_.end()) found->second.minimized = true;
            // Parked windows keep their place in the recency order.
            if (!parked_.count(*id)) recency_.sentBack(*id);
        }
    }
    if (name == "AXFocusedWindowChanged" || name == "AXMainWindowChanged") {
        RunningApp front = platform_.workspace.frontmostApplication();
        // A background process may change its own focused window, which says nothing about what
        // the user last used.
        if (front && front->processIdentifier() == pid) readFocus(pid);
    }
    // Bursts are cheap: notifications arriving during a running scan only set its again flag,
    // giving one more scan.
    scan(pid);
}

void WindowStore::readFocus(std::int32_t pid) {
    auto done = lifetime_.guard([this, pid](std::uint32_t id) {
        // Checked again because the user may have switched away while the background read ran.
        RunningApp front = platform_.workspace.frontmostApplication();
        if (!front || front->processIdentifier() != pid) return;
        recency_.used(id);
        if (onFocus) onFocus(id);
    });
    Accessibility& ax = platform_.accessibility;
    SystemCalls& calls = calls_;
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QoS::userInteractive, [&ax, &calls, &dispatch, pid, done] {
        AXUIElement app = ax.createApplication(pid);
        if (!app) return;
        ax.setMessagingTimeout(app, kMessagingTimeout);
        AXValue window;
        ax.copyAttributeValue(app, "AXFocusedWindow", window);
        if (!window.isElement()) {
            // Cleared so that nothing left from the first read can pass for the main window.
            window = AXValue();
            ax.copyAttributeValue(app, "AXMainWindow", window);
            if (!window.isElement()) return;
        }
        auto id = calls.windowNumber(*window.get<AXUIElement>());
        if (!id) return;
        dispatch.async([done, id = *id] { done(id); });
    });
}

void WindowStore::forget(std::int32_t pid) {
    auto found = apps_.find(pid);
    if (found != apps_.end()) {
        if (found->second->observer)
            platform_.accessibility.removeFromMainRunLoop(found->second->observer);
        apps_.erase(found);
    }
    // Done before the early return below, so the mark also goes for a process with no listed
    // windows.
    quietlyHidden_.erase(pid);

    auto own = idsOf_.find(pid);
    if (own == idsOf_.end()) return;
    // A copy, so the ids stay valid if removeWindows alters the entry in idsOf_.
    const std::vector<std::uint32_t> ids = own->second;
    removeWindows(pid, ids);
    changedNow();
}

}  // namespace pennik
