#pragma once

#include "platform/Log.h"
#include "platform/Workspace.h"

namespace pennik {

// No Wayland protocol rings a bell: a beep is a line in the log, at debug level.
class WaylandSound : public Sound {
  public:
    explicit WaylandSound(Log& log) : log_(log) {}
    void beep() override;

  private:
    Log& log_;
};

}  // namespace pennik
