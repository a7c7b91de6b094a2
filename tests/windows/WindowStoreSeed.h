#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "windows/WindowStore.h"

namespace pennik {

// Plants a state in the store directly, for the cases where reaching it through the
// simulated desktop would take many steps beside the point of the test.
struct WindowStoreSeed {
    static Recency& recency(WindowStore& store) { return store.recency_; }
    static std::set<std::uint32_t>& parked(WindowStore& store) { return store.parked_; }
    static std::set<std::int32_t>& quietlyHidden(WindowStore& store) {
        return store.quietlyHidden_;
    }
    // A record as a merge would store it.
    static void put(WindowStore& store, const WindowItem& item) {
        store.removeWindow(item.id);
        store.addWindow(item);
    }
    // A record whose owner changed in place, keeping its place in the recency list.
    static void setPid(WindowStore& store, std::uint32_t id, std::int32_t pid) {
        WindowItem& item = store.items_.at(id);
        std::erase(store.idsOf_[item.pid], id);
        item.pid = pid;
        store.idsOf_[pid].push_back(id);
    }
    static void setMinimized(WindowStore& store, std::uint32_t id) {
        store.items_.at(id).minimized = true;
    }
    static void erase(WindowStore& store, std::uint32_t id) { store.removeWindow(id); }
    // One finished read merged on its own, over a fresh reading of the window list.
    static bool merge(WindowStore& store, std::int32_t pid,
                      const std::vector<WindowItem>& windows) {
        WindowReadings readings = store.readings();
        return store.merge(pid, windows, readings);
    }
};

}  // namespace pennik
