/*
 * Keeps name and handler pairs in the order added; a post queues a copy of each matching handler
 * through async(), so handlers do not run inside post(), and one added twice for a name runs
 * twice.
 */
#include "platform/sim/SimDistributedNotifications.h"

#include <algorithm>

#include "platform/Dispatch.h"

namespace pennik {

void SimDistributedNotifications::addObserver(const std::string& name,
                                              std::function<void()> handler) {
    observers_.emplace_back(name, std::move(handler));
}

void SimDistributedNotifications::post(const std::string& name) {
    for (auto& [observed, handler] : observers_)
        if (observed == name) dispatch_.async(handler);
}

std::size_t SimDistributedNotifications::observers(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(),
                                                  [&](const auto& o) { return o.first == name; }));
}

}  // namespace pennik
