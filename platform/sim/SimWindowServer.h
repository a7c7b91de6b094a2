#pragma once

#include "platform/WindowServer.h"

namespace pennik {

class SimDesktop;

// The window list and display geometry of the simulated desktop.
class SimWindowServer : public WindowServer {
  public:
    explicit SimWindowServer(SimDesktop& desktop) : desktop_(desktop) {}

    std::optional<WindowInfo> copyWindowInfo(std::uint32_t options,
                                             std::uint32_t relativeToWindow) override;
    std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) override;
    Rect displayBounds(CGDirectDisplayID display) override;

    // Window numbers of the Dock's own windows.
    static constexpr std::uint32_t kShowDesktopWindow = 40;
    static constexpr std::uint32_t kFirstDesktopPicture = 30;

  private:
    SimDesktop& desktop_;
};

}  // namespace pennik
