#pragma once

#include <functional>
#include <string>

namespace pennik {

// Posted by the system when any process's Accessibility trust changes.
inline constexpr const char* kTrustChangedNotification = "com.apple.accessibility.api";

// The system-wide notification centre (NSDistributedNotificationCenter), as
// far as the program listens to it. Main thread.
class DistributedNotifications {
  public:
    virtual ~DistributedNotifications() = default;
    // Observe `name` from any sender; each notification calls `handler` on
    // the main queue. Never removed.
    virtual void addObserver(const std::string& name, std::function<void()> handler) = 0;
};

}  // namespace pennik
