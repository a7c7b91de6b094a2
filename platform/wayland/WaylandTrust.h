#pragma once

#include "platform/Trust.h"

namespace pennik {

// A compositor that offers the window list and the layer shell lets any of its clients use
// them: there is nothing for the user to grant.
class WaylandTrust : public Trust {
  public:
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithPrompt(bool) override { return true; }
};

}  // namespace pennik
