/*
 * Runs main-thread tasks, repeating timers and background jobs from one queue ordered by virtual
 * due time. The main thread drives it with runFor(), runUntilIdle() or drain(), which call step()
 * to take the earliest event, move the clock to it and run it. A job has a real thread, but goes
 * on only while resume() keeps the main thread waiting; sleep() or the job's end gives control
 * back. One mutex guards the queue, the clock and the worker states, and it is released while a
 * task, tick or job body runs, so these may call back in.
 */
#include "platform/sim/SimDispatch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pennik {

namespace {
thread_local SimDispatch* tlsDispatch = nullptr;
thread_local void* tlsWorker = nullptr;
}  // namespace

struct SimDispatch::Worker {
    std::function<void()> job;
    std::thread thread;
    std::condition_variable cv;
    // True while this worker has the baton: resume() sets it, yieldWorker() or the end of the job
    // clears it.
    bool running = false;
    bool done = false;
};

struct SimDispatch::Timer {
    double interval = 0;
    double tolerance = 0;
    std::function<void()> tick;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

struct SimDispatch::Event {
    enum class Kind { task, timer, start, wake };
    Kind kind = Kind::task;
    std::function<void()> fn;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::shared_ptr<Timer> timer;
    std::shared_ptr<Worker> worker;

    bool isWork() const {
        // A timer queues itself again and would keep runUntilIdle() from ever finding the queue
        // idle. Starts and wake-ups carry no flag, so they count as work.
        if (kind == Kind::timer) return false;
        return !(cancelled && cancelled->load());
    }
};

class SimDispatch::Handle : public Cancellable {
  public:
    Handle(SimDispatch& dispatch, std::shared_ptr<std::atomic<bool>> flag)
        : dispatch_(&dispatch), alive_(dispatch.alive_), flag_(std::move(flag)) {}
    void cancel() override {
        // The thread check needs the dispatch and is skipped once that is gone; setting the flag
        // still works because the handle co-owns it.
        if (!alive_.expired()) dispatch_->requireMain("cancelling a task or timer");
        flag_->store(true);
    }

  private:
    SimDispatch* dispatch_;
    std::weak_ptr<char> alive_;
    std::shared_ptr<std::atomic<bool>> flag_;
};

SimDispatch::SimDispatch() : mainId_(std::this_thread::get_id()) {}

SimDispatch::~SimDispatch() {
    drain();
}

void SimDispatch::violation(const std::string& what) {
    // With a handler set this returns, and a call that failed requireMain() then carries on;
    // without one the process aborts.
    if (onViolation) {
        onViolation(what);
        return;
    }
    std::fprintf(stderr, "simulated platform: %s\n", what.c_str());
    std::abort();
}

void SimDispatch::requireMain(const std::string& call) {
    if (!isMainThread()) violation(call + " off the main thread");
}

void SimDispatch::push(double at, Event e) {
    // The running number breaks ties: two tasks queued first for 100.0 get the keys (100.0, 0) and
    // (100.0, 1) and run in that order.
    queue_.emplace(std::make_pair(at, seq_++), std::make_shared<Event>(std::move(e)));
}

void SimDispatch::async(std::function<void()> task) {
    std::lock_guard lock(mu_);
    if (draining_) return;
    push(now_, Event{Event::Kind::task, std::move(task), nullptr, nullptr, nullptr});
}

TaskHandle SimDispatch::after(double seconds, std::function<void()> task) {
    requireMain("a delayed task");
    return schedule(seconds, std::move(task));
}

void SimDispatch::later(double seconds, std::function<void()> task) {
    schedule(seconds, std::move(task));
}

TaskHandle SimDispatch::schedule(double seconds, std::function<void()> task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mu_);
    // A zero or negative delay means now, behind what is already queued for this time; at 100.0 a
    // delay of 0.5 gives 100.5. While draining nothing is queued, but the caller still gets a
    // handle it can cancel.
    if (!draining_)
        push(now_ + (seconds > 0 ? seconds : 0),
             Event{Event::Kind::task, std::move(task), flag, nullptr, nullptr});
    return std::make_shared<Handle>(*this, flag);
}

TaskHandle SimDispatch::repeating(double interval, double tolerance, std::function<void()> tick) {
    requireMain("a repeating timer");
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto timer = std::make_shared<Timer>(
        Timer{interval > 0 ? interval : 1e-3, tolerance, std::move(tick), flag});
    std::lock_guard lock(mu_);
    if (!draining_) {
        timers_.push_back(timer);
        push(now_ + timer->interval, Event{Event::Kind::timer, nullptr, flag, timer, nullptr});
    }
    return std::make_shared<Handle>(*this, flag);
}

void SimDispatch::background(QoS qos, std::function<void()> job) {
    auto w = std::make_shared<Worker>();
    w->job = std::move(job);
    std::lock_guard lock(mu_);
    // Tests shutDown_ and not draining_: during a plain drain() jobs may still start further jobs,
    // and drain() runs those too.
    if (shutDown_) return;
    started_.push_back(qos);
    push(now_, Event{Event::Kind::start, nullptr, nullptr, nullptr, w});
}

void SimDispatch::sleep(double seconds) {
    auto* w = static_cast<Worker*>(tlsWorker);
    if (tlsDispatch != this || !w) {
        violation("a blocking sleep outside a background job");
        return;
    }
    std::unique_lock lock(mu_);
    // Find our shared handle so the wake event keeps the worker alive.
    std::shared_ptr<Worker> self;
    for (auto& each : workers_)
        if (each.get() == w) self = each;
    // Queued before the baton goes back, and also while draining, because drain() finds sleeping
    // jobs by their wake events. A job that sleeps 0.25 at 100.0 goes on at 100.25.
    push(now_ + (seconds > 0 ? seconds : 0),
         Event{Event::Kind::wake, nullptr, nullptr, nullptr, self});
    yieldWorker(lock, *w);
}

void SimDispatch::yieldWorker(std::unique_lock<std::mutex>& lock, Worker& w) {
    w.running = false;
    schedCv_.notify_all();
    w.cv.wait(lock, [&] { return w.running; });
}

double SimDispatch::now() {
    std::lock_guard lock(mu_);
    return now_;
}

bool SimDispatch::isMainThread() {
    return std::this_thread::get_id() == mainId_;
}

bool SimDispatch::onBackgroundJob() {
    return tlsDispatch == this && tlsWorker != nullptr;
}

// Hands the baton to a worker and waits until it sleeps or ends. Takes over
// the caller's hold on mu_ and lets it go on return.
void SimDispatch::resume(Worker& w) {
    std::unique_lock lock(mu_, std::adopt_lock);
    w.running = true;
    w.cv.notify_all();
    schedCv_.wait(lock, [&] { return !w.running; });
    if (w.done) {
        // The worker set done in its last locked section and takes mu_ no more, so joining it with
        // the lock held cannot deadlock.
        if (w.thread.joinable()) w.thread.join();
        std::erase_if(workers_, [&](const std::shared_ptr<Worker>& p) { return p.get() == &w; });
    }
}

bool SimDispatch::step(double until, bool timersToo, bool discardMain) {
    std::unique_lock lock(mu_);
    if (queue_.empty()) return false;
    auto it = queue_.begin();
    if (it->first.first > until) return false;
    std::shared_ptr<Event> ev = it->second;
    if (!timersToo && ev->kind == Event::Kind::timer) return false;
    double at = it->first.first;
    queue_.erase(it);
    if (at > now_) now_ = at;

    switch (ev->kind) {
        case Event::Kind::task:
            lock.unlock();
            if (!discardMain && !(ev->cancelled && ev->cancelled->load())) ev->fn();
            return true;
        case Event::Kind::timer: {
            auto timer = ev->timer;
            if (timer->cancelled->load() || discardMain) {
                // A cancelled timer stays queued until its next due time and leaves timers_ only
                // here; a drain ends live timers the same way.
                std::erase(timers_, timer);
                return true;
            }
            // Queued before the tick runs and counted from the current due time: an interval of
            // 0.25 set up at 100.0 ticks at 100.25 and 100.5. If the tick cancels its own timer,
            // this new event is dropped when it comes due.
            push(now_ + timer->interval,
                 Event{Event::Kind::timer, nullptr, timer->cancelled, timer, nullptr});
            lock.unlock();
            timer->tick();
            return true;
        }
        case Event::Kind::start: {
            auto w = ev->worker;
            workers_.push_back(w);
            w->thread = std::thread([this, w] {
                tlsDispatch = this;
                tlsWorker = w.get();
                {
                    std::unique_lock wl(mu_);
                    w->cv.wait(wl, [&] { return w->running; });
                }
                w->job();
                // Destroys the job's captures while this worker has the baton but not mu_, so
                // their destructors may call the dispatch.
                w->job = nullptr;
                std::lock_guard wl(mu_);
                w->running = false;
                w->done = true;
                schedCv_.notify_all();
            });
            // Gives up ownership without unlocking; resume() adopts the mutex still held.
            lock.release();
            resume(*w);
            return true;
        }
        case Event::Kind::wake:
            lock.release();
            resume(*ev->worker);
            return true;
    }
    return true;
}

void SimDispatch::runFor(double seconds) {
    if (!isMainThread()) {
        violation("the run loop driven off the main thread");
        return;
    }
    double target = now() + (seconds > 0 ? seconds : 0);
    while (step(target, true, false)) {
    }
    std::lock_guard lock(mu_);
    if (now_ < target) now_ = target;
}

bool SimDispatch::runUntilIdle(double limit) {
    if (!isMainThread()) {
        violation("the run loop driven off the main thread");
        return false;
    }
    double deadline = now() + limit;
    for (;;) {
        {
            std::lock_guard lock(mu_);
            bool work = false;
            for (auto& [key, ev] : queue_)
                if (ev->isWork()) {
                    work = true;
                    break;
                }
            if (!work) return true;
        }
        // False here means the next event lies beyond the deadline, and the clock stays at the
        // last event run. Started at 100.0 with a limit of 600, the deadline is 700.0.
        if (!step(deadline, true, false)) return false;
    }
}

void SimDispatch::drain() {
    {
        std::lock_guard lock(mu_);
        draining_ = true;
    }
    // Jobs may start further jobs and sleep; run them all to their ends on the
    // virtual clock, dropping main-thread work.
    for (;;) {
        {
            std::lock_guard lock(mu_);
            bool jobs = false;
            for (auto& [key, ev] : queue_)
                if (ev->kind == Event::Kind::start || ev->kind == Event::Kind::wake) {
                    jobs = true;
                    break;
                }
            if (!jobs) break;
        }
        // With no time limit every event is due, so tasks and timers queued ahead of a job's
        // wake-up are taken off and dropped.
        step(std::numeric_limits<double>::infinity(), true, true);
    }
    std::lock_guard lock(mu_);
    queue_.clear();
    timers_.clear();
}

void SimDispatch::shutdown() {
    requireMain("shutting down");
    std::vector<std::shared_ptr<Event>> dropped;  // destroyed without the lock
    {
        std::lock_guard lock(mu_);
        if (shutDown_) return;
        // Set before the start events are removed, so a job that drain() still runs cannot queue
        // another one.
        shutDown_ = true;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->second->kind == Event::Kind::start) {
                dropped.push_back(it->second);
                it = queue_.erase(it);
            } else {
                // Wake events stay, since their jobs have begun and must reach their ends.
                ++it;
            }
        }
    }
    dropped.clear();
    drain();
}

std::vector<SimDispatch::TimerInfo> SimDispatch::activeTimers() {
    std::lock_guard lock(mu_);
    std::vector<TimerInfo> out;
    // Cancelled timers can still be in the list until they next come due.
    for (auto& t : timers_)
        if (!t->cancelled->load()) out.push_back({t->interval, t->tolerance});
    return out;
}

std::vector<QoS> SimDispatch::startedJobs() {
    std::lock_guard lock(mu_);
    return started_;
}

std::size_t SimDispatch::pendingCount() {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (auto& [key, ev] : queue_)
        if (ev->isWork()) ++n;
    return n;
}

}  // namespace pennik
