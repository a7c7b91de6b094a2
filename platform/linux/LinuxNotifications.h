#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DistributedNotifications.h"

namespace pennik {

// The system-wide notification centre. The only notification the program
// listens for is the Accessibility trust change, and on Linux trust never
// changes by notification (nothing is granted: see X11Trust), so the
// observers are kept, as the interface promises, and never called.
class LinuxNotifications : public DistributedNotifications {
  public:
    void addObserver(const std::string& name, std::function<void()> handler) override {
        observers_.emplace_back(name, std::move(handler));
    }
    std::size_t observerCount() const { return observers_.size(); }

  private:
    std::vector<std::pair<std::string, std::function<void()>>> observers_;
};

}  // namespace pennik
