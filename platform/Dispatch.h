#pragma once

#include <functional>
#include <memory>

namespace pennik {

// Background queue priorities, highest first.
enum class QoS { userInteractive, userInitiated, utility };

// A cancellable delayed task or a repeating timer. Cancelling twice, or after
// the task ran, is harmless. Dropping the handle does not cancel.
class Cancellable {
  public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};
using TaskHandle = std::shared_ptr<Cancellable>;

// The main run loop, the background queues and the clock. Everything the
// program owns lives on the main thread; background jobs get copies and hand
// their results back with async().
class Dispatch {
  public:
    virtual ~Dispatch() = default;

    // Run on the main thread, after what is already queued. Safe from any thread.
    virtual void async(std::function<void()> task) = 0;
    // Run on the main thread after `seconds`; cancellable.
    virtual TaskHandle after(double seconds, std::function<void()> task) = 0;
    // Run on the main thread every `interval` seconds until cancelled.
    virtual TaskHandle repeating(double interval, double tolerance, std::function<void()> tick) = 0;
    // Run on a background queue of the given priority. Safe from any thread.
    virtual void background(QoS qos, std::function<void()> job) = 0;
    // Block the calling background job for `seconds`. Never on the main thread.
    virtual void sleep(double seconds) = 0;
    // Monotonic seconds.
    virtual double now() = 0;
    virtual bool isMainThread() = 0;
};

}  // namespace pennik
