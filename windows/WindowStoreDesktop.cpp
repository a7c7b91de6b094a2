/*
 * Tells from the window list whether the desktop is being shown, and opens one window alone by
 * moving the others out of the way. A window of the Dock in a certain layer is the mark: the
 * covered test needs only that, while the show-desktop test also wants the ordinary windows pushed
 * off the displays. Opening alone chooses on the main thread what to hide or minimize, then a
 * background job waits for the hidden windows to leave the list, ends the show-desktop state if
 * the mark is there and hands back to the main thread, where the window is focused.
 */
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "windows/WindowStore.h"

namespace pennik {

namespace {

constexpr std::int64_t kDockLayer = 18;
constexpr const char* kShowDesktopAwake = "com.apple.showdesktop.awake";
// Seconds: the longest waits for hidden windows and for the Dock's mark to go, and the pause
// between two looks. That allows at most about 40 and 60 pauses.
constexpr double kHideWait = 0.4;
constexpr double kDockWait = 0.6;
constexpr double kPoll = 0.01;

// An entry without a layer gives nothing, which equals no layer number, so both users of this pass
// over it.
std::optional<std::int64_t> layerOf(const WindowInfo::Entry& entry) {
    if (auto layer = entry.find(kCGWindowLayer)) return layer->asInteger();
    return std::nullopt;
}

bool isDockMark(const WindowInfo::Entry& entry) {
    if (layerOf(entry) != kDockLayer) return false;
    auto owner = entry.find(kCGWindowOwnerName);
    auto name = owner ? owner->asString() : std::nullopt;
    return name && *name == "Dock";
}

bool hasDockMark(const WindowInfo& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (isDockMark(entries[i])) return true;
    return false;
}

// Declared ahead because the members below call it before its body, which in turn needs
// screenRects.
bool showingDesktop(const std::optional<WindowInfo>& entries, WindowServer& server);

std::optional<WindowInfo> onScreenEntries(WindowServer& server) {
    return server.copyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
}

}  // namespace

std::vector<Rect> WindowStore::screenRects(WindowServer& server) {
    constexpr std::uint32_t kMaxDisplays = 16;
    std::vector<Rect> rects;
    const std::vector<CGDirectDisplayID> displays = server.activeDisplayList(kMaxDisplays);
    // The limit is applied again to the answer, so no more than 16 displays are measured.
    const std::size_t count = std::min<std::size_t>(displays.size(), kMaxDisplays);
    for (std::size_t i = 0; i < count; ++i) rects.push_back(server.displayBounds(displays[i]));
    return rects;
}

bool WindowStore::isCovered(WindowServer& server) {
    auto entries = onScreenEntries(server);
    return entries && hasDockMark(*entries);
}

bool WindowStore::isShowingDesktop(WindowServer& server) {
    return showingDesktop(onScreenEntries(server), server);
}

bool WindowStore::isShowingDesktop(WindowReadings& readings) const {
    return showingDesktop(readings.onScreenEntries(), platform_.windowServer);
}

namespace {

bool showingDesktop(const std::optional<WindowInfo>& entries, WindowServer& server) {
    // No list, or an empty one, is taken as not showing the desktop.
    if (!entries || entries->empty()) return false;
    const std::vector<Rect> displays = WindowStore::screenRects(server);
    bool dockSeen = false;
    int sizeable = 0;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const WindowInfo::Entry entry = (*entries)[i];
        auto layer = layerOf(entry);
        if (!layer) continue;
        if (*layer == kDockLayer) {
            if (isDockMark(entry)) dockSeen = true;
            continue;
        }
        if (*layer != 0) continue;
        // An entry whose alpha is absent or unreadable is treated as visible.
        if (auto alpha = entry.find(kCGWindowAlpha))
            if (auto a = alpha->asDouble(); a && *a <= 0.01) continue;
        auto bounds = entry.find(kCGWindowBounds);
        auto rect = bounds ? bounds->asRect() : std::nullopt;
        // Small windows count neither for nor against. Since 60 is above the 50 used below, a
        // sizeable window lying wholly on one display always counts as covering it.
        if (!rect || rect->width() < 60 || rect->height() < 60) continue;
        ++sizeable;
        for (const Rect& display : displays) {
            // An 800 by 600 window slid aside until a strip 20 wide remains does not count as
            // covering; with 100 by 600 still on a display, the answer is false at once.
            const Rect overlap = rect->intersection(display);
            if (!overlap.isNull() && overlap.width() > 50 && overlap.height() > 50) return false;
        }
    }
    // The mark alone is not enough: at least one sizeable window must have been found off the
    // displays.
    return dockSeen && sizeable > 0;
}

}  // namespace

bool WindowStore::isShowingDesktop() const {
    return isShowingDesktop(platform_.windowServer);
}
bool WindowStore::isCovered() const {
    return isCovered(platform_.windowServer);
}
std::vector<Rect> WindowStore::screenRects() const {
    return screenRects(platform_.windowServer);
}

void WindowStore::openAlone(const WindowItem& item) {
    // Read once, so that all windows below are judged against the same desktops.
    const std::set<std::uint64_t> current = calls_.currentSpaces();
    const std::int32_t self = platform_.process.processIdentifier();

    // The pointers aim into the window map, so nothing may be removed from it while this method
    // uses them.
    std::map<std::int32_t, std::vector<const WindowItem*>> visible;
    for (auto& [id, window] : items_) {
        if (id == item.id || window.minimized || quietlyHidden_.count(window.pid)) continue;
        auto app = apps_.find(window.pid);
        if (app != apps_.end() && app->second->running && app->second->running->isHidden())
            continue;
        if (isElsewhere(id, current)) continue;
        visible[window.pid].push_back(&window);
    }
    // focus() later uses these marks to find the siblings that must not reappear along with a
    // chosen window.
    for (auto& [pid, windows] : visible)
        for (const WindowItem* window : windows) parked_.insert(window->id);

    std::vector<std::int32_t> hideList;
    std::vector<AXUIElement> minimiseList;
    for (auto& [pid, windows] : visible) {
        bool hasElsewhere = false;
        // Hiding takes an application's windows away on all desktops. With 11 here and 12 on
        // another desktop, only 11 is minimized; with both here, the application is hidden whole.
        // The lookup cannot fail, because a process in `visible` owns at least one stored window.
        for (std::uint32_t id : idsOf_.at(pid))
            if (!items_.at(id).minimized && isElsewhere(id, current)) {
                hasElsewhere = true;
                break;
            }
        auto app = apps_.find(pid);
        // The chosen window's application and this process must stay shown, so their other windows
        // are minimized one by one.
        if (!hasElsewhere && pid != item.pid && pid != self && app != apps_.end()) {
            hide(app->second->running);
            hideList.push_back(pid);
        } else {
            for (const WindowItem* window : windows)
                if (window->element) minimiseList.push_back(window->element);
        }
    }

    // Windows of processes the store does not hold.
    std::set<std::int32_t> known{item.pid, self};
    for (auto& [id, window] : items_) known.insert(window.pid);
    std::set<std::int32_t> strangers;
    for (const WindowItem& window : list(kOnScreenList))
        if (window.size.width >= 60 && window.size.height >= 60 && !known.count(window.pid))
            strangers.insert(window.pid);
    for (std::int32_t pid : strangers) {
        RunningApp app = platform_.workspace.runningApplication(pid);
        if (!app || app->isHidden()) continue;
        hide(app);
        hideList.push_back(pid);
    }

    // Posted only at the end of the job, so the window comes forward after the others have been
    // dealt with.
    auto done = lifetime_.guard([this, item] { focus(item); });
    WindowServer& server = platform_.windowServer;
    Accessibility& ax = platform_.accessibility;
    SystemCalls& calls = calls_;
    Dispatch& dispatch = platform_.dispatch;
    AppLog& log = log_;
    dispatch.background(QoS::userInteractive, [&server, &ax, &calls, &dispatch, &log,
                                               hideList = std::move(hideList),
                                               minimiseList = std::move(minimiseList), item, done] {
        for (const AXUIElement& window : minimiseList)
            ax.setAttributeValue(window, "AXMinimized", AXValue(true));

        const double hideDeadline = dispatch.now() + kHideWait;
        // Only hidden applications are waited for, not minimized windows. With nothing hidden, the
        // first look ends the wait.
        auto hiddenStillShown = [&] {
            for (const WindowItem& window : list(server, kOnScreenList))
                if (std::find(hideList.begin(), hideList.end(), window.pid) != hideList.end())
                    return true;
            return false;
        };
        while (hiddenStillShown() && dispatch.now() < hideDeadline) dispatch.sleep(kPoll);
        // The time spent is the limit less what is left of it: with 0.27 of the 0.4 seconds left,
        // about 130 ms is logged.
        log.notice("alone %u: hid %ld minimized %ld in %ldms", item.id,
                   static_cast<std::int64_t>(hideList.size()),
                   static_cast<std::int64_t>(minimiseList.size()),
                   static_cast<std::int64_t>((kHideWait - (hideDeadline - dispatch.now())) * 1000));

        if (isCovered(server)) {
            // When no such function is available the request is skipped, but the wait below still
            // runs.
            if (auto notify = calls.dockNotify()) (*notify)(kShowDesktopAwake, nullptr);
            const double dockDeadline = dispatch.now() + kDockWait;
            for (;;) {
                auto entries = onScreenEntries(server);
                // A list that is absent or empty cannot show the mark, so it ends the wait too.
                if (!entries || entries->empty() || !hasDockMark(*entries)) break;
                // Tested after the look, so the list is read at least once and again after the
                // last pause.
                if (!(dispatch.now() < dockDeadline)) break;
                dispatch.sleep(kPoll);
            }
            // Looks afresh, so the log tells a wait that ran out from one that succeeded.
            const bool ended = !isCovered(server);
            log.notice(
                "show desktop ended=%{bool}d in %ldms", ended,
                static_cast<std::int64_t>((kDockWait - (dockDeadline - dispatch.now())) * 1000));
        }
        // Reached after a time-out as well: the window is focused even if something is still in
        // the way.
        dispatch.async(done);
    });
}

}  // namespace pennik
