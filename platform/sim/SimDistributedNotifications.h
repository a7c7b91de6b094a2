#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DistributedNotifications.h"

namespace pennik {

class Dispatch;

// The system-wide notification centre: whatever is posted reaches every
// observer of its name on the main queue.
class SimDistributedNotifications : public DistributedNotifications {
  public:
    explicit SimDistributedNotifications(Dispatch& dispatch) : dispatch_(dispatch) {}

    void addObserver(const std::string& name, std::function<void()> handler) override;

    // Another process posts `name`.
    void post(const std::string& name);
    std::size_t observers(const std::string& name) const;

  private:
    Dispatch& dispatch_;
    std::vector<std::pair<std::string, std::function<void()>>> observers_;
};

}  // namespace pennik
