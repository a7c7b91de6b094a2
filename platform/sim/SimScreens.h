#pragma once

#include "platform/ScreenCapture.h"

namespace pennik {

class SimDesktop;

// The displays as the toolkit sees them: frames in its coordinates (origin at
// the bottom left of the primary display, y up).
class SimScreens : public Screens {
  public:
    explicit SimScreens(SimDesktop& desktop) : desktop_(desktop) {}
    std::optional<Screen> mainScreen() override;
    std::vector<Screen> screens() override;

  private:
    SimDesktop& desktop_;
};

}  // namespace pennik
