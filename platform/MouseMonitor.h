#pragma once

#include <cstdint>
#include <functional>

#include "platform/Dispatch.h"

namespace pennik {

// The mouse-down events a monitor may ask for, as mask bits (the Mac's own numbering).
inline constexpr std::uint64_t kMouseLeftDown = 1ull << 1;
inline constexpr std::uint64_t kMouseRightDown = 1ull << 3;

// Global monitors of mouse events meant for other applications
// (NSEvent.addGlobalMonitorForEvents): the clicks are observed, never taken
// from the application they go to. Clicks on this program's own windows are
// not reported. Main thread.
class MouseMonitor {
  public:
    virtual ~MouseMonitor() = default;
    // Each matching click calls `handler` on the main thread until the
    // returned handle is cancelled (removeMonitor).
    virtual TaskHandle addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) = 0;
};

}  // namespace pennik
