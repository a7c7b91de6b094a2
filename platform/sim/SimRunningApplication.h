#pragma once

#include <memory>

#include "platform/Workspace.h"

namespace pennik {

class SimDesktop;
class SimApp;

// The workspace's handle of one simulated process. Its flags are live; hide
// and unhide take effect after the desktop's hide latency, as on the platform.
// A handle that outlives the desktop answers as for a process that ended.
class SimRunningApplication : public RunningApplication {
  public:
    SimRunningApplication(SimDesktop& desktop, SimApp& app, std::weak_ptr<char> alive)
        : desktop_(&desktop), app_(&app), alive_(std::move(alive)) {}

    std::int32_t processIdentifier() const override;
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
    bool alive() const { return !alive_.expired(); }
    bool setHidden(bool hidden);

    SimDesktop* desktop_;
    SimApp* app_;
    std::weak_ptr<char> alive_;
};

}  // namespace pennik
