/*
 * Holds the store's records and answers from them. What is known of one window is spread over
 * several containers, so adding and removing keep the window map, the owner index and the arrival
 * numbers in step, and removal also clears the parked mark, the recency entry and the image. A
 * snapshot first settles which window is in front, then walks the recency order and copies the
 * windows that pass its filters. Its window list comes from the running batch, from the caller or
 * from a reading made for that one snapshot.
 */
#include <algorithm>
#include <unordered_set>

#include "windows/WindowStore.h"

namespace pennik {

WindowStore::WindowStore(MacPlatform& platform, const Prefs& prefs, AppLog& log, SystemCalls& calls,
                         ImageCache& images, ListReading reading)
    : platform_(platform),
      prefs_(prefs),
      log_(log),
      calls_(calls),
      images_(images),
      reading_(reading) {}

// The pointer aims into the map: it survives later insertions, but not the removal of that id.
const WindowItem* WindowStore::item(std::uint32_t id) const {
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : &found->second;
}

const WindowStore::App* WindowStore::app(std::int32_t pid) const {
    auto found = apps_.find(pid);
    return found == apps_.end() ? nullptr : found->second.get();
}

std::vector<std::int32_t> WindowStore::watched() const {
    std::vector<std::int32_t> pids;
    pids.reserve(apps_.size());
    for (auto& [pid, app] : apps_) pids.push_back(pid);
    return pids;
}

WindowReadings WindowStore::readings() {
    return WindowReadings(platform_.windowServer, calls_, platform_.capture,
                          reading_ == ListReading::sharedPerTurn);
}

WindowStore::Snapshot WindowStore::snapshot(std::optional<std::int32_t> onlyApp, bool onDesktop) {
    // Taken for a batch of merges, it sees the window list that batch read.
    if (batch_) return snapshot(onlyApp, onDesktop, *batch_);
    WindowReadings fresh = readings();
    return snapshot(onlyApp, onDesktop, fresh);
}

WindowStore::Snapshot WindowStore::snapshot(std::optional<std::int32_t> onlyApp, bool onDesktop,
                                            WindowReadings& readings) {
    Snapshot result;
    std::optional<std::int32_t> front;
    if (RunningApp app = platform_.workspace.frontmostApplication())
        front = app->processIdentifier();

    const std::vector<WindowReadings::Entry>& onScreen = readings.onScreen();
    std::optional<std::uint32_t> frontWindow;
    if (!onDesktop && front) {
        for (const WindowReadings::Entry& window : onScreen) {
            // The list runs front to back, so the first match is the front application's topmost
            // window that the store already holds.
            if (window.pid != *front || !items_.count(window.id)) continue;
            std::uint32_t chosen = window.id;
            // The front application's most recent window keeps the head even when
            // the window list shows another of its windows on top.
            if (!recency_.ids.empty()) {
                // Say the front application owns 7 and 9, the list shows 9 on top and 7 heads the
                // recency order: 7 stays chosen while it is on screen, and 9 takes over once 7 is
                // not.
                const std::uint32_t head = recency_.ids.front();
                auto known = items_.find(head);
                if (known != items_.end() && known->second.pid == *front &&
                    std::any_of(onScreen.begin(), onScreen.end(),
                                [head](const WindowReadings::Entry& w) { return w.id == head; }))
                    chosen = head;
            }
            recency_.used(chosen);
            frontWindow = chosen;
            break;
        }
    }

    // Null means no filtering by desktop; the current desktops are then not asked for.
    const std::set<std::uint64_t>* current =
        prefs_.isOn(Prefs::Switch::allDesktops) ? nullptr : &readings.currentSpaces();
    const bool showMinimized = prefs_.isOn(Prefs::Switch::minimized);

    result.items.reserve(recency_.ids.size());
    for (std::uint32_t id : recency_.ids) {
        // focus() records an id without checking that the store holds it, so the order can name a
        // window that has no item.
        auto found = items_.find(id);
        if (found == items_.end()) continue;
        const WindowItem& item = found->second;
        if (onlyApp && item.pid != *onlyApp) continue;
        // The switch alone decides about a minimized window; its desktop is not looked at.
        if (item.minimized) {
            if (!showMinimized) continue;
        } else if (current && isElsewhere(id, *current)) {
            continue;
        }
        result.items.push_back(item);
    }
    // The front window was just moved to the head, so it comes first unless a filter above dropped
    // it.
    result.frontIsListed =
        frontWindow && !result.items.empty() && result.items.front().id == *frontWindow;
    return result;
}

bool WindowStore::isElsewhere(std::uint32_t id, const std::set<std::uint64_t>& current) {
    const std::set<std::uint64_t> spaces = calls_.spaces(id);
    // A window with no reported desktop counts as being here, so it stays listed.
    if (spaces.empty()) return false;
    for (std::uint64_t space : spaces)
        if (current.count(space)) return false;
    return true;
}

std::uint64_t WindowStore::arrival(std::uint32_t id) const {
    auto found = arrival_.find(id);
    return found == arrival_.end() ? 0 : found->second;
}

void WindowStore::addWindow(const WindowItem& window) {
    // For a known id only the item is replaced; the owner entry and the arrival number stay as
    // first stored.
    auto [at, added] = items_.insert_or_assign(window.id, window);
    if (!added) return;
    idsOf_[window.pid].push_back(window.id);
    arrival_[window.id] = merges_;
}

void WindowStore::removeWindow(std::uint32_t id) {
    auto found = items_.find(id);
    if (found != items_.end()) {
        // The owner's id is read from the item, so this must come before the item is erased.
        // Dropping an emptied list leaves entries only for processes with windows.
        auto owner = idsOf_.find(found->second.pid);
        if (owner != idsOf_.end()) {
            std::erase(owner->second, id);
            if (owner->second.empty()) idsOf_.erase(owner);
        }
        items_.erase(found);
        arrival_.erase(id);
    }
    // These run even when the store holds no item for the id.
    parked_.erase(id);
    recency_.remove(id);
    images_.erase(id);
}

// The ids must all belong to `pid`, and must not be the owner index's own vector, which is changed
// before the loop below reads `ids`.
void WindowStore::removeWindows(std::int32_t pid, const std::vector<std::uint32_t>& ids) {
    if (ids.empty()) return;
    if (auto own = idsOf_.find(pid); own != idsOf_.end()) {
        const std::unordered_set<std::uint32_t> gone(ids.begin(), ids.end());
        std::erase_if(own->second, [&](std::uint32_t id) { return gone.count(id) != 0; });
        if (own->second.empty()) idsOf_.erase(own);
    }
    for (std::uint32_t id : ids) {
        items_.erase(id);
        arrival_.erase(id);
        parked_.erase(id);
        images_.erase(id);
    }
    recency_.removeAll(ids);
}

void WindowStore::changedNow() {
    // Calling an empty std::function throws, and the consumer may not have set this one.
    if (onChange) onChange();
}

}  // namespace pennik
