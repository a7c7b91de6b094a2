#pragma once

#include <cstdint>
#include <string>

#include "platform/Workspace.h"

namespace pennik {

// This program's own process, as the kernel has it.
class LinuxProcess : public ProcessInfo {
  public:
    std::int32_t processIdentifier() override;
    // The running executable's path (/proc/self/exe); empty when it cannot be read.
    static std::string executablePath();
};

}  // namespace pennik
