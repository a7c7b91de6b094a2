/*
 * Hands out a handle whose cancel does nothing, and drops the handler without ever calling it.
 */
#include "platform/wayland/WaylandMouseMonitor.h"

namespace pennik {

namespace {

class Nothing : public Cancellable {
  public:
    void cancel() override {}
};

}  // namespace

TaskHandle WaylandMouseMonitor::addGlobalMonitor(std::uint64_t, std::function<void()>) {
    return std::make_shared<Nothing>();
}

}  // namespace pennik
