#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace pennik {

// The program's dispatch on the Qt event loop and on real threads.
//
// The thread that makes it is the main thread, and it must be the thread of
// the application object (QCoreApplication): that thread's event loop runs the
// main queue, the delayed tasks and the timers. Background jobs run on pools
// of real threads, one pool per priority. A free thread always takes the
// highest-priority job waiting that it may run; a thread may run jobs of its
// own pool and of the pools above it, so a flood of utility work never holds
// up a focus read, while idle lower threads help out with urgent work.
//
// Calls from the wrong side (a sleep on the main thread, a timer made off it)
// are programming errors: reported through onViolation, by default printed
// and fatal.
class QtDispatch : public Dispatch {
  public:
    // The most threads each pool starts; they start as work arrives and stay
    // until shutdown. Jobs block (messaging time-outs, the waits of focus and
    // open-alone), so the pools are wider than the work is heavy.
    struct Pools {
        int userInteractive = 4;
        int userInitiated = 4;
        int utility = 4;
    };
    static Pools defaultPools();

    explicit QtDispatch(Pools pools = defaultPools());
    ~QtDispatch() override;  // shuts down first, on the main thread
    QtDispatch(const QtDispatch&) = delete;
    QtDispatch& operator=(const QtDispatch&) = delete;

    // Dispatch
    void async(std::function<void()> task) override;
    TaskHandle after(double seconds, std::function<void()> task) override;
    TaskHandle repeating(double interval, double tolerance, std::function<void()> tick) override;
    void background(QoS qos, std::function<void()> job) override;
    void sleep(double seconds) override;
    double now() override;
    bool isMainThread() override;
    void shutdown() override;

    // A broken rule. Default: print and abort. Set it before other threads
    // use the dispatch.
    std::function<void(const std::string&)> onViolation;
    void violation(const std::string& what);

    // The timers as the event loop holds them (main thread), for tests and
    // diagnostics: interval in seconds as registered, whether the loop keeps
    // them precise, and the tolerance asked for.
    struct TimerInfo {
        double interval;
        double tolerance;
        bool precise;
        bool repeats;
    };
    std::vector<TimerInfo> activeTimers();
    // shutdown() has begun. Any thread.
    bool shuttingDown() const;

    struct Impl;  // named here only for the implementation's own helpers

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace pennik
