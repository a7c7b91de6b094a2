#pragma once

#include <functional>

#include "platform/Workspace.h"

namespace pennik {

// The system beep; the desktop records each one.
class SimSound : public Sound {
  public:
    explicit SimSound(std::function<void()> onBeep) : onBeep_(std::move(onBeep)) {}
    void beep() override { onBeep_(); }

  private:
    std::function<void()> onBeep_;
};

}  // namespace pennik
