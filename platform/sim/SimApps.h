#pragma once

#include "platform/Apps.h"
#include "platform/Workspace.h"

namespace pennik {

// The running programs as the Mac's workspace tells them.
class SimApps : public Apps {
  public:
    explicit SimApps(Workspace& workspace) : workspace_(workspace) {}
    std::vector<Running> running() override;
    bool openURL(const std::string& url) override { return workspace_.openURL(url); }

  private:
    Workspace& workspace_;
};

}  // namespace pennik
