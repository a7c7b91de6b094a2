#pragma once

#include <functional>
#include <memory>

namespace pennik {

// Background queue priorities, highest first.
enum class QoS { userInteractive, userInitiated, utility };

// A cancellable delayed task or a repeating timer. Cancel on the main thread.
// Cancelling twice, or after the task ran, is harmless. Dropping the handle
// does not cancel.
class Cancellable {
  public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};
using TaskHandle = std::shared_ptr<Cancellable>;

// The main run loop, the background queues and the clock. Everything the
// program owns lives on the main thread; background jobs get copies and hand
// their results back with async(). Each member says from which threads it may
// be called; a call from the wrong side is a programming error that the
// implementation reports.
class Dispatch {
  public:
    virtual ~Dispatch() = default;

    // Run on the main thread, after what is already queued (FIFO). Any thread.
    virtual void async(std::function<void()> task) = 0;
    // Run on the main thread after `seconds`; cancellable. Main thread.
    virtual TaskHandle after(double seconds, std::function<void()> task) = 0;
    // Run on the main thread every `interval` seconds until cancelled; a
    // tolerance of 0 asks for precise ticks, any other lets the system batch
    // them. Main thread.
    virtual TaskHandle repeating(double interval, double tolerance, std::function<void()> tick) = 0;
    // Run on a background queue of the given priority. Any thread.
    virtual void background(QoS qos, std::function<void()> job) = 0;
    // Block the calling background job for `seconds`. Background jobs only.
    virtual void sleep(double seconds) = 0;
    // Monotonic seconds. Any thread.
    virtual double now() = 0;
    // Any thread.
    virtual bool isMainThread() = 0;
    // The end of the program, on the main thread: cancels every delayed task
    // and timer, refuses background jobs from now on and drops those not yet
    // started, waits for the running ones to end, and drops main-thread tasks
    // queued before or after. Jobs must not wait for the main thread. Calling
    // it again does nothing.
    virtual void shutdown() = 0;
};

}  // namespace pennik
