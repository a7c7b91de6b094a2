/*
 * Keeps a list of monitors and turns a simulated click into one queued call for each monitor that
 * wants the button. The list shares ownership with the returned handles, while a queued call holds
 * only a weak reference and looks at the monitor again when it runs. Cancelling just marks a
 * monitor, and the next addGlobalMonitor() erases it from the list.
 */
#include "platform/sim/SimMouseMonitor.h"

#include <algorithm>
#include <utility>

#include "platform/sim/SimDispatch.h"

namespace pennik {

namespace {
constexpr std::uint64_t NSEventMaskOtherMouseDown = 1ull << 25;
}

struct SimMouseMonitor::Monitor : Cancellable {
    std::uint64_t mask = 0;
    std::function<void()> handler;
    bool removed = false;
    void cancel() override {
        removed = true;
        handler = nullptr;
    }
};

TaskHandle SimMouseMonitor::addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) {
    std::erase_if(monitors_, [](const auto& m) { return m->removed; });
    auto monitor = std::make_shared<Monitor>();
    monitor->mask = mask;
    monitor->handler = std::move(handler);
    monitors_.push_back(monitor);
    return monitor;
}

bool SimMouseMonitor::click(Point at, Button button) {
    if (ownWindowAt && ownWindowAt(at)) return false;
    const std::uint64_t bit = button == Button::left    ? kMouseLeftDown
                              : button == Button::right ? kMouseRightDown
                                                        : NSEventMaskOtherMouseDown;
    for (const auto& monitor : monitors_) {
        if (monitor->removed || !(monitor->mask & bit)) continue;
        std::weak_ptr<Monitor> weak = monitor;
        dispatch_.async([weak] {
            // A monitor removed before the event is delivered hears nothing.
            if (auto m = weak.lock(); m && !m->removed && m->handler) {
                // Called through a copy, because a handler that cancels its own monitor sets the
                // stored function to null while it is still running.
                auto handler = m->handler;
                handler();
            }
        });
    }
    return true;
}

std::size_t SimMouseMonitor::monitorCount() const {
    return static_cast<std::size_t>(std::count_if(monitors_.begin(), monitors_.end(),
                                                  [](const auto& m) { return !m->removed; }));
}

}  // namespace pennik
