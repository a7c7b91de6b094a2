#pragma once

#include "platform/Workspace.h"

namespace pennik {

class X11Workspace;

// One running process as a running-application handle; its flags are read
// live from the workspace.
class X11RunningApplication : public RunningApplication {
  public:
    X11RunningApplication(X11Workspace& workspace, std::int32_t pid)
        : workspace_(workspace), pid_(pid) {}

    std::int32_t processIdentifier() const override { return pid_; }
    ActivationPolicy activationPolicy() const override;
    bool isHidden() const override;
    std::optional<std::string> localizedName() const override;
    std::optional<std::string> bundleIdentifier() const override;
    std::optional<std::string> executablePath() const override;
    std::optional<Image> icon() const override;
    bool hide() override;
    bool unhide() override;
    bool activate(std::uint32_t options) override;

  private:
    X11Workspace& workspace_;
    const std::int32_t pid_;
};

}  // namespace pennik
