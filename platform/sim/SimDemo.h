#pragma once

#include "platform/sim/SimDesktop.h"

namespace pennik {

// A small lived-in desktop for demonstrations: a few applications with
// Korean and Latin names, their windows on two desktops, one minimised.
class SimDemo {
  public:
    // Replaces the desktop's display with one of this size (the real
    // screen's, so that windows placed on it land where they should) and
    // opens the applications and windows.
    static void populate(SimDesktop& desktop, double width, double height);
};

}  // namespace pennik
