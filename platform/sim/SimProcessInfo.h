#pragma once

#include "platform/Workspace.h"

namespace pennik {

// This process: the simulated desktop's own application.
class SimProcessInfo : public ProcessInfo {
  public:
    explicit SimProcessInfo(std::int32_t pid) : pid_(pid) {}
    std::int32_t processIdentifier() override { return pid_; }

  private:
    std::int32_t pid_;
};

}  // namespace pennik
