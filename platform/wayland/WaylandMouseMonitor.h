#pragma once

#include "platform/MouseMonitor.h"

namespace pennik {

// A Wayland client sees the pointer only over its own surfaces: clicks meant for other
// windows cannot be watched, so a monitor reports nothing.
class WaylandMouseMonitor : public MouseMonitor {
  public:
    TaskHandle addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) override;
};

}  // namespace pennik
