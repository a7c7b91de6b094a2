#include "platform/qt/QtDispatch.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace pennik {

namespace {

constexpr int kLevels = 3;
constexpr std::array<const char*, kLevels> kThreadNames{"bg.interactive", "bg.initiated",
                                                        "bg.utility"};
// Longer blocks are certainly mistakes; the clamp keeps the duration finite.
constexpr double kLongestSleep = 86400;

int levelOf(QoS qos) {
    switch (qos) {
        case QoS::userInteractive:
            return 0;
        case QoS::userInitiated:
            return 1;
        case QoS::utility:
            return 2;
    }
    return 2;
}

// Whole milliseconds, as the event loop counts; `up` rounds up so that a
// delayed task never runs early.
int milliseconds(double seconds, bool up, int least) {
    if (!(seconds > 0)) return least;
    const double ms = up ? std::ceil(seconds * 1000) : std::round(seconds * 1000);
    if (!(ms < static_cast<double>(INT_MAX))) return INT_MAX;
    return std::max(least, static_cast<int>(ms));
}

void nameThread(const char* name) {
#ifdef __APPLE__
    pthread_setname_np(name);
#else
    pthread_setname_np(pthread_self(), name);
#endif
}

struct Timer {
    int id = 0;
    std::function<void()> fn;
    bool repeats = false;
    double tolerance = 0;
    bool live = true;
};

// The QObject whose timers carry the delayed tasks and repeating timers.
class TimerHost : public QObject {
  public:
    explicit TimerHost(std::function<void(int)> fire) : fire_(std::move(fire)) {}

  protected:
    void timerEvent(QTimerEvent* event) override { fire_(event->timerId()); }

  private:
    std::function<void(int)> fire_;
};

}  // namespace

struct QtDispatch::Impl {
    QtDispatch* owner = nullptr;
    std::weak_ptr<Impl> self;  // what handles hold
    std::thread::id mainId;
    bool stopped = false;               // main thread
    std::atomic<bool> stopping{false};  // for shuttingDown(), once new work is refused

    // The main queue: filled from any thread, woken through a pipe so that no
    // other thread ever calls into Qt.
    std::mutex queueMu;
    std::deque<std::function<void()>> tasks;
    bool woken = false;
    bool closed = false;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    // Delayed tasks and timers, main thread only.
    std::unique_ptr<TimerHost> host;
    std::unordered_map<int, std::shared_ptr<Timer>> timers;

    // Background pools. A worker of level L serves the queues 0..L. A job
    // goes straight to a free worker that may run it, or to a new one, and
    // waits in its queue only while there is neither; a worker that becomes
    // free takes the highest-priority job waiting before it counts as free.
    struct Worker {
        std::function<void()> job;  // handed over while it waited
        std::condition_variable cv;
    };
    std::mutex poolMu;
    std::array<std::deque<std::function<void()>>, kLevels> jobs;
    std::array<int, kLevels> cap{};
    std::array<int, kLevels> spawned{};
    std::array<std::vector<Worker*>, kLevels> idle;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    bool refusing = false;

    bool onMain() const { return std::this_thread::get_id() == mainId; }
    void runMainQueue();
    TaskHandle start(std::shared_ptr<Timer> timer, int ms, Qt::TimerType type);
    void fire(int id);
    void remove(Timer& timer);
    void spawn(int level, std::function<void()> job);  // with poolMu held
    void work(int level, Worker& self);
    void stop();
};

namespace {

thread_local const QtDispatch::Impl* tlsPool = nullptr;

class TimerHandle : public Cancellable {
  public:
    TimerHandle() = default;
    TimerHandle(std::weak_ptr<QtDispatch::Impl> impl, std::weak_ptr<Timer> timer)
        : impl_(std::move(impl)), timer_(std::move(timer)) {}
    void cancel() override {
        auto d = impl_.lock();
        if (!d) return;
        if (!d->onMain()) {
            d->owner->violation("cancelling a task or timer off the main thread");
            return;
        }
        auto t = timer_.lock();
        if (t && t->live) d->remove(*t);
    }

  private:
    std::weak_ptr<QtDispatch::Impl> impl_;
    std::weak_ptr<Timer> timer_;
};

}  // namespace

QtDispatch::Pools QtDispatch::defaultPools() {
    Pools pools;
    pools.userInitiated = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
    return pools;
}

QtDispatch::QtDispatch(Pools pools) : impl_(std::make_shared<Impl>()) {
    Impl& d = *impl_;
    d.owner = this;
    d.self = impl_;
    d.mainId = std::this_thread::get_id();
    d.cap = {std::max(0, pools.userInteractive), std::max(0, pools.userInitiated),
             std::max(0, pools.utility)};
    if (d.cap[2] == 0) d.cap[2] = 1;  // the only pool every job may use
    auto* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        violation("made without an application object on this thread");

    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("dispatch: pipe");
        std::abort();
    }
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    d.wakeRead = fds[0];
    d.wakeWrite = fds[1];
    d.notifier = std::make_unique<QSocketNotifier>(d.wakeRead, QSocketNotifier::Read);
    Impl* raw = impl_.get();
    QObject::connect(d.notifier.get(), &QSocketNotifier::activated, d.notifier.get(),
                     [raw] { raw->runMainQueue(); });
    d.host = std::make_unique<TimerHost>([raw](int id) { raw->fire(id); });
}

QtDispatch::~QtDispatch() {
    if (!impl_->onMain()) violation("destroyed off the main thread");
    impl_->stop();
    Impl& d = *impl_;
    d.notifier.reset();
    d.host.reset();
    std::lock_guard lock(d.queueMu);
    close(d.wakeRead);
    close(d.wakeWrite);
    d.wakeRead = d.wakeWrite = -1;
}

void QtDispatch::violation(const std::string& what) {
    if (onViolation) {
        onViolation(what);
        return;
    }
    std::fprintf(stderr, "dispatch: %s\n", what.c_str());
    std::abort();
}

bool QtDispatch::isMainThread() {
    return impl_->onMain();
}

bool QtDispatch::shuttingDown() const {
    return impl_->stopping.load();
}

double QtDispatch::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- main queue

void QtDispatch::async(std::function<void()> task) {
    Impl& d = *impl_;
    std::function<void()> dropped;  // destroyed without the lock
    std::lock_guard lock(d.queueMu);
    if (d.closed) {
        dropped = std::move(task);
        return;
    }
    d.tasks.push_back(std::move(task));
    if (!d.woken) {
        // One byte per wake-up, so the pipe never fills. Written under the
        // lock: the destructor closes it under the same lock.
        d.woken = true;
        const char byte = 1;
        [[maybe_unused]] const auto written = write(d.wakeWrite, &byte, 1);
    }
}

void QtDispatch::Impl::runMainQueue() {
    char buffer[64];
    while (read(wakeRead, buffer, sizeof buffer) > 0) {
    }
    std::size_t count;
    {
        std::lock_guard lock(queueMu);
        woken = false;
        count = tasks.size();
    }
    // Only what was there on waking, so that a task queueing another cannot
    // starve the rest of the event loop; one at a time, so that a task that
    // runs a nested event loop sees the later ones run in order.
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> task;
        {
            std::lock_guard lock(queueMu);
            if (closed || tasks.empty()) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

// ---- delayed tasks and timers

TaskHandle QtDispatch::after(double seconds, std::function<void()> task) {
    if (!impl_->onMain()) {
        violation("a delayed task off the main thread");
        return std::make_shared<TimerHandle>();
    }
    auto timer = std::make_shared<Timer>();
    timer->fn = std::move(task);
    return impl_->start(std::move(timer), milliseconds(seconds, true, 0), Qt::PreciseTimer);
}

TaskHandle QtDispatch::repeating(double interval, double tolerance, std::function<void()> tick) {
    if (!impl_->onMain()) {
        violation("a repeating timer off the main thread");
        return std::make_shared<TimerHandle>();
    }
    auto timer = std::make_shared<Timer>();
    timer->fn = std::move(tick);
    timer->repeats = true;
    timer->tolerance = tolerance;
    // The loop has no tolerance of its own: a coarse timer may drift by a
    // small share of its interval so that wake-ups are batched.
    return impl_->start(std::move(timer), milliseconds(interval, false, 1),
                        tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
}

TaskHandle QtDispatch::Impl::start(std::shared_ptr<Timer> timer, int ms, Qt::TimerType type) {
    if (stopped) return std::make_shared<TimerHandle>();
    timer->id = host->startTimer(std::chrono::milliseconds(ms), type);
    if (timer->id == 0) return std::make_shared<TimerHandle>();
    timers.emplace(timer->id, timer);
    return std::make_shared<TimerHandle>(self, timer);
}

void QtDispatch::Impl::remove(Timer& timer) {
    timer.live = false;
    host->killTimer(timer.id);
    timers.erase(timer.id);
}

void QtDispatch::Impl::fire(int id) {
    auto found = timers.find(id);
    if (found == timers.end()) return;
    // Held here: the task may cancel itself, or shut everything down.
    std::shared_ptr<Timer> timer = found->second;
    if (!timer->repeats) remove(*timer);
    timer->fn();
}

std::vector<QtDispatch::TimerInfo> QtDispatch::activeTimers() {
    Impl& d = *impl_;
    std::vector<TimerInfo> out;
    if (!d.onMain()) {
        violation("timers read off the main thread");
        return out;
    }
    auto* loop = QAbstractEventDispatcher::instance();
    if (!loop) return out;
    for (const auto& info : loop->registeredTimers(d.host.get())) {
        auto found = d.timers.find(info.timerId);
        if (found == d.timers.end()) continue;
        out.push_back({info.interval / 1000.0, found->second->tolerance,
                       info.timerType == Qt::PreciseTimer, found->second->repeats});
    }
    return out;
}

// ---- background pools

void QtDispatch::background(QoS qos, std::function<void()> job) {
    Impl& d = *impl_;
    const int level = levelOf(qos);
    std::function<void()> dropped;  // destroyed without the lock
    std::lock_guard lock(d.poolMu);
    if (d.refusing) {
        dropped = std::move(job);
        return;
    }
    // A free worker that may run it, in its own pool first, else in a lower one.
    for (int l = level; l < kLevels; ++l)
        if (!d.idle[l].empty()) {
            Impl::Worker* worker = d.idle[l].back();
            d.idle[l].pop_back();
            worker->job = std::move(job);
            worker->cv.notify_one();
            return;
        }
    // A new one, likewise.
    for (int l = level; l < kLevels; ++l)
        if (d.spawned[l] < d.cap[l]) {
            d.spawn(l, std::move(job));
            return;
        }
    // Every worker that may run it is busy: the first to be free takes it, in
    // priority order.
    d.jobs[level].push_back(std::move(job));
}

void QtDispatch::Impl::spawn(int level, std::function<void()> job) {
    ++spawned[level];
    workers.push_back(std::make_unique<Worker>());
    Worker& worker = *workers.back();
    worker.job = std::move(job);
    threads.emplace_back([this, level, &worker] { work(level, worker); });
}

void QtDispatch::Impl::work(int level, Worker& self) {
    tlsPool = this;
    nameThread(kThreadNames[static_cast<std::size_t>(level)]);
    std::unique_lock lock(poolMu);
    for (;;) {
        std::function<void()> job = std::move(self.job);
        self.job = nullptr;
        if (!job)
            for (int l = 0; l <= level; ++l)
                if (!jobs[l].empty()) {
                    job = std::move(jobs[l].front());
                    jobs[l].pop_front();
                    break;
                }
        if (job) {
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            continue;
        }
        if (refusing) break;
        idle[level].push_back(&self);
        self.cv.wait(lock, [&] { return self.job || refusing; });
        if (!self.job) std::erase(idle[level], &self);
    }
}

void QtDispatch::sleep(double seconds) {
    if (tlsPool != impl_.get()) {
        violation(isMainThread() ? "a blocking sleep on the main thread"
                                 : "a blocking sleep outside a background job");
        return;
    }
    if (seconds > 0)
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(seconds, kLongestSleep)));
}

// ---- the end

void QtDispatch::shutdown() {
    if (!impl_->onMain()) {
        violation("shutting down off the main thread");
        return;
    }
    impl_->stop();
}

void QtDispatch::Impl::stop() {
    if (stopped) return;
    stopped = true;

    // Closed to new work before anything else, so that a job still running
    // cannot slip one in while the rest is taken down.
    std::array<std::deque<std::function<void()>>, kLevels> notStarted;
    std::vector<std::thread> running;
    {
        std::lock_guard lock(poolMu);
        refusing = true;
        notStarted.swap(jobs);
        running.swap(threads);
        for (auto& level : idle)
            for (Worker* worker : level) worker->cv.notify_all();
    }
    {
        std::lock_guard lock(queueMu);
        closed = true;
    }
    stopping = true;

    std::unordered_map<int, std::shared_ptr<Timer>> cancelled;
    cancelled.swap(timers);
    for (auto& [id, timer] : cancelled) {
        timer->live = false;
        host->killTimer(id);
    }
    cancelled.clear();

    for (auto& queue : notStarted) queue.clear();
    for (auto& thread : running) thread.join();

    // What the last jobs handed back, and what was waiting: nobody is left
    // to receive it.
    std::deque<std::function<void()>> late;
    {
        std::lock_guard lock(queueMu);
        late.swap(tasks);
    }
}

}  // namespace pennik
