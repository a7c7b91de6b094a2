#include <algorithm>

#include "windows/WindowStore.h"

namespace pennik {

WindowStore::WindowStore(Platform& platform, const Prefs& prefs, AppLog& log, SystemCalls& calls,
                         ImageCache& images)
    : platform_(platform), prefs_(prefs), log_(log), calls_(calls), images_(images) {}

WindowStore::Snapshot WindowStore::snapshot(std::optional<std::int32_t> onlyApp, bool onDesktop) {
    Snapshot result;
    std::optional<std::int32_t> front;
    if (RunningApp app = platform_.workspace.frontmostApplication())
        front = app->processIdentifier();

    const std::vector<WindowItem> onScreen = list(kOnScreenList);
    std::optional<std::uint32_t> frontWindow;
    if (!onDesktop && front) {
        for (const WindowItem& window : onScreen) {
            if (window.pid != *front || !items.count(window.id)) continue;
            std::uint32_t chosen = window.id;
            // The front application's most recent window keeps the head even when
            // the window list shows another of its windows on top.
            if (!recency.ids.empty()) {
                const std::uint32_t head = recency.ids.front();
                auto known = items.find(head);
                if (known != items.end() && known->second.pid == *front &&
                    std::any_of(onScreen.begin(), onScreen.end(),
                                [head](const WindowItem& w) { return w.id == head; }))
                    chosen = head;
            }
            recency.used(chosen);
            frontWindow = chosen;
            break;
        }
    }

    std::optional<std::set<std::uint64_t>> current;
    if (!prefs_.isOn(Prefs::Switch::allDesktops)) current = calls_.currentSpaces();
    const bool showMinimized = prefs_.isOn(Prefs::Switch::minimized);

    for (std::uint32_t id : recency.ids) {
        auto found = items.find(id);
        if (found == items.end()) continue;
        const WindowItem& item = found->second;
        if (onlyApp && item.pid != *onlyApp) continue;
        if (item.minimized) {
            if (!showMinimized) continue;
        } else if (current && isElsewhere(id, *current)) {
            continue;
        }
        result.items.push_back(item);
    }
    result.frontIsListed =
        frontWindow && !result.items.empty() && result.items.front().id == *frontWindow;
    return result;
}

bool WindowStore::isElsewhere(std::uint32_t id, const std::set<std::uint64_t>& current) {
    const std::set<std::uint64_t> spaces = calls_.spaces(id);
    if (spaces.empty()) return false;
    for (std::uint64_t space : spaces)
        if (current.count(space)) return false;
    return true;
}

void WindowStore::removeWindow(std::uint32_t id) {
    items.erase(id);
    parked.erase(id);
    recency.remove(id);
    images_.erase(id);
}

void WindowStore::changedNow() {
    if (onChange) onChange();
}

}  // namespace pennik
