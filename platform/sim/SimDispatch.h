#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"

namespace pennik {

// The main run loop, background queues and clock on virtual time.
//
// The thread that creates it is the main thread: a test drives it with
// runFor()/runUntilIdle(), and every due main-thread task runs there, in time
// order (FIFO among equal times). Background jobs run on real threads, but
// only one of them, or the main thread, runs at any moment: a job that
// sleeps, or blocks in a simulated service, gives the baton back until its
// virtual wake-up time. The outcome is therefore the same on every run.
// Threads outside the simulation (the key-tap thread, a test's feeding
// thread) may call async() at any time; their tasks join the queue at the
// current virtual time.
//
// The program's side keeps the platform's rules: after(), repeating(),
// cancelling and driving belong to the main thread, sleep() to background
// jobs; a call from the wrong side is a violation.
class SimDispatch : public Dispatch {
  public:
    SimDispatch();
    ~SimDispatch() override;  // finishes background jobs (see drain)

    // Dispatch
    void async(std::function<void()> task) override;
    TaskHandle after(double seconds, std::function<void()> task) override;
    TaskHandle repeating(double interval, double tolerance, std::function<void()> tick) override;
    void background(QoS qos, std::function<void()> job) override;
    void sleep(double seconds) override;
    double now() override;
    bool isMainThread() override;
    // Drops the jobs not yet started and runs the started ones to their ends
    // on the virtual clock; from then on nothing is queued or started.
    void shutdown() override;

    // The desktop's own delayed effects (an application leaving the screen, a
    // capture completing): like after(), but from any simulated thread, since
    // the platform's services may be called off the main thread.
    void later(double seconds, std::function<void()> task);

    // Driving, from the main thread only.
    // Run everything due within the next `seconds` of virtual time, then
    // leave the clock there.
    void runFor(double seconds);
    // Run until nothing but repeating timers is left (or `limit` virtual
    // seconds have passed); true when idle.
    bool runUntilIdle(double limit = 600);
    // Let every background job run to its end, discarding main-thread work
    // and timers. For tear-down, before the program's objects go away.
    void drain();

    // What tests look at.
    struct TimerInfo {
        double interval;
        double tolerance;
    };
    std::vector<TimerInfo> activeTimers();
    std::vector<QoS> startedJobs();  // priority of each background job, in start order
    bool onBackgroundJob();          // the caller is a simulated background job
    std::size_t pendingCount();      // queued tasks, jobs and wake-ups (not timers)

    // A broken rule of the platform (an element call on the main thread, a
    // sleep on the main thread). Default: print and abort.
    std::function<void(const std::string&)> onViolation;
    void violation(const std::string& what);
    // A violation unless the caller is the main thread.
    void requireMain(const std::string& call);

  private:
    struct Worker;
    struct Event;
    struct Timer;
    class Handle;

    void push(double at, Event e);  // with mu_ held
    TaskHandle schedule(double seconds, std::function<void()> task);
    bool step(double until, bool timersToo, bool discardMain);
    void resume(Worker& w);  // with mu_ held via lock
    void yieldWorker(std::unique_lock<std::mutex>& lock, Worker& w);

    std::mutex mu_;
    std::condition_variable schedCv_;
    std::thread::id mainId_;
    double now_ = 100.0;
    std::uint64_t seq_ = 0;
    std::multimap<std::pair<double, std::uint64_t>, std::shared_ptr<Event>> queue_;
    std::vector<std::shared_ptr<Worker>> workers_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<QoS> started_;
    bool draining_ = false;
    bool shutDown_ = false;
    // Handles outlive the dispatch in some tests; they check this first.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace pennik
