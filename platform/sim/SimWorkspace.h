#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Workspace.h"

namespace pennik {

class SimDesktop;

// The shared workspace and its notification centre.
class SimWorkspace : public Workspace {
  public:
    explicit SimWorkspace(SimDesktop& desktop) : desktop_(desktop) {}

    std::vector<RunningApp> runningApplications() override;
    RunningApp frontmostApplication() override;
    RunningApp runningApplication(std::int32_t pid) override;
    void addObserver(const std::string& name,
                     std::function<void(const WorkspaceNotification&)> handler) override;
    bool openURL(const std::string& url) override;

    // Deliver a notification on the main queue to every observer of its name.
    void post(const WorkspaceNotification& notification);

  private:
    SimDesktop& desktop_;
    std::vector<std::pair<std::string, std::function<void(const WorkspaceNotification&)>>>
        observers_;
};

}  // namespace pennik
