/*
 * Feeds simulated key events to event taps and records what became of each. post() offers an event
 * to the taps from newest to oldest, waits while the thread inside each tap's run() calls the
 * callback, and stops at the first tap that swallows it. Beside this it models chords held
 * elsewhere: a round matches the trigger keys it was told against them, and taps do not get the
 * key-downs of chords found lacking. Core holds the shared state under one mutex and is co-owned
 * by the tap objects, which may therefore outlive the source.
 */
#include "platform/sim/SimKeySource.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

namespace pennik {

namespace {

struct Pending {
    std::uint32_t type = 0;
    KeyEvent event = {};
    bool done = false;
    bool answered = false;  // the callback ran
    // True by default, so an event released because its tap went away still goes on to the next
    // tap.
    bool pass = true;
};

struct Tap {
    std::uint64_t mask = 0;
    TapCallback callback = {};
    bool enabled = true;
    bool invalid = false;
    std::deque<std::shared_ptr<Pending>> queue = {};
    bool listOpen = false;
};

bool isNotice(std::uint32_t type) {
    return type == kTapDisabledByTimeout || type == kTapDisabledByUserInput;
}

bool wants(const Tap& tap, std::uint32_t type) {
    // Shifting a 64-bit value by 64 or more is undefined, so the range is tested first. A mask
    // with only bit 10 set wants type 10 and nothing else.
    return type < 64 && (tap.mask & (std::uint64_t{1} << type));
}

}  // namespace

struct SimKeySource::Core {
    std::mutex mu;
    std::condition_variable cv;
    bool createFails = false;
    std::uint64_t flags = 0;
    std::int32_t frontmost = 0;
    std::uint64_t lastMask = 0;
    std::vector<std::shared_ptr<Tap>> taps;  // newest first: taps insert at the head
    std::vector<Fed> fed;
    SimKeySource::Told told;
    std::map<std::pair<std::uint64_t, std::int64_t>, std::vector<std::string>> elsewhere;
    std::vector<std::int64_t> lacking;  // trigger keys the latest round did not get
    std::vector<std::string> refused;   // and their forms' names
    std::function<void()> changed;
    std::size_t retryCalls = 0;

    // With mu held: one grab round for the live tap; whether anything changed.
    bool round() {
        // Both lists follow the order of the triggers. With triggers 48 and 50, and 48 held
        // elsewhere under the same hold flag, lacking becomes {48} and refused gets the names
        // noted for it; an identical second round reports no change.
        std::vector<std::int64_t> lack;
        std::vector<std::string> names;
        for (std::int64_t key : told.triggers) {
            auto found = elsewhere.find({told.hold, key});
            if (found == elsewhere.end()) continue;
            lack.push_back(key);
            names.insert(names.end(), found->second.begin(), found->second.end());
        }
        const bool differs = lack != lacking || names != refused;
        lacking = std::move(lack);
        refused = std::move(names);
        return differs;
    }
    void notify(std::unique_lock<std::mutex>& lock) {
        // Copied, then called without the lock, so the callback may ask refusedChords() or set
        // another callback. State read before this call may have changed after it.
        auto f = changed;
        lock.unlock();
        if (f) f();
        lock.lock();
    }
    // With mu held: a key-down of a chord the live tap lacks never reaches it.
    bool lacks(const Tap& tap, std::uint32_t type, const KeyEvent& e) const {
        // Only a key-down with a hold flag set can be withheld: the key-up still arrives, and
        // while the list is open so does the key-down.
        if (type != kKeyDown || tap.listOpen || (e.flags & told.hold) == 0) return false;
        return std::find(lacking.begin(), lacking.end(), e.keyCode) != lacking.end();
    }

    // With mu held. Resolves everything still waiting on a tap that is going away.
    void release(Tap& tap) {
        for (auto& p : tap.queue) p->done = true;
        tap.queue.clear();
        cv.notify_all();
    }

    // With mu held: hand one item to the tap thread and wait for it, within a
    // bound. A tap that does not answer in time is disabled by the system.
    bool await(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Tap>& tap,
               const std::shared_ptr<Pending>& p) {
        tap->queue.push_back(p);
        cv.notify_all();
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(SimKeySource::kTapAnswerBound);
        if (cv.wait_until(lock, deadline, [&] { return p->done; })) return true;
        // Takes the item back if the tap thread has not fetched it yet. If the callback is already
        // running, shared ownership keeps the item alive for the late answer.
        std::erase(tap->queue, p);
        p->done = true;
        // disableTaps() clears enabled before it waits, so its own notice timing out does not
        // queue a second one. The notice queued here is not waited for.
        if (tap->enabled && !tap->invalid) {
            tap->enabled = false;
            tap->queue.push_back(
                std::make_shared<Pending>(Pending{kTapDisabledByTimeout, KeyEvent{}}));
            cv.notify_all();
        }
        return false;
    }
};

namespace {

class SimEventTap : public EventTap {
  public:
    SimEventTap(std::shared_ptr<SimKeySource::Core> core, std::shared_ptr<Tap> tap)
        : core_(std::move(core)), tap_(std::move(tap)) {}
    ~SimEventTap() override { invalidate(); }

    void run() override {
        // Locals: the tap object may be released while this thread still serves.
        auto core = core_;
        auto tap = tap_;
        std::unique_lock lock(core->mu);
        for (;;) {
            core->cv.wait(lock, [&] { return tap->invalid || !tap->queue.empty(); });
            if (tap->invalid) return;
            auto p = tap->queue.front();
            tap->queue.pop_front();
            // The callback runs unlocked, so it may call the tap or the source, and a waiting
            // post() can reach its time limit meanwhile.
            lock.unlock();
            const bool pass = tap->callback(p->type, p->event);
            lock.lock();
            p->answered = true;
            // A notice is not an input event, so the callback's answer cannot swallow it.
            p->pass = pass || isNotice(p->type);
            p->done = true;
            core->cv.notify_all();
        }
    }

    void enable(bool on) override {
        std::lock_guard lock(core_->mu);
        if (!tap_->invalid) tap_->enabled = on;
    }

    void setListOpen(bool open) override {
        std::lock_guard lock(core_->mu);
        tap_->listOpen = open;
    }

    void invalidate() override {
        std::lock_guard lock(core_->mu);
        // The destructor calls this too, and the source may have ended the tap already; only the
        // first call has work to do.
        if (tap_->invalid) return;
        tap_->invalid = true;
        std::erase(core_->taps, tap_);
        core_->release(*tap_);
    }

  private:
    std::shared_ptr<SimKeySource::Core> core_;
    std::shared_ptr<Tap> tap_;
};

}  // namespace

SimKeySource::SimKeySource() : core_(std::make_shared<Core>()) {}

SimKeySource::~SimKeySource() {
    std::lock_guard lock(core_->mu);
    for (auto& tap : core_->taps) {
        tap->invalid = true;
        core_->release(*tap);
    }
    core_->taps.clear();
}

std::unique_ptr<EventTap> SimKeySource::createTap(std::uint64_t eventMask, TapCallback callback) {
    std::unique_lock lock(core_->mu);
    if (core_->createFails || !callback) return nullptr;
    core_->lastMask = eventMask;
    auto tap = std::make_shared<Tap>(Tap{eventMask, std::move(callback)});
    core_->taps.insert(core_->taps.begin(), tap);
    // Triggers may have been told before there was a tap; this is the first round that takes them
    // into account.
    if (core_->round()) core_->notify(lock);
    return std::make_unique<SimEventTap>(core_, tap);
}

std::uint64_t SimKeySource::flagsState() {
    std::lock_guard lock(core_->mu);
    return core_->flags;
}

void SimKeySource::setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) {
    std::unique_lock lock(core_->mu);
    core_->told.hold = holdFlag;
    core_->told.triggers = keys;
    ++core_->told.triggerCalls;
    // Without a tap the triggers are only stored, and createTap() runs the round later.
    if (!core_->taps.empty() && core_->round()) core_->notify(lock);
}

std::vector<std::string> SimKeySource::refusedChords() {
    std::lock_guard lock(core_->mu);
    return core_->refused;
}

bool SimKeySource::holdsChord(std::int64_t key) {
    std::lock_guard lock(core_->mu);
    return !core_->taps.empty() &&
           std::find(core_->lacking.begin(), core_->lacking.end(), key) == core_->lacking.end();
}

void SimKeySource::setOnChordsChanged(std::function<void()> changed) {
    std::lock_guard lock(core_->mu);
    core_->changed = std::move(changed);
}

void SimKeySource::retryChords() {
    std::unique_lock lock(core_->mu);
    ++core_->retryCalls;
    if (!core_->taps.empty() && core_->round()) core_->notify(lock);
}

void SimKeySource::holdElsewhere(std::uint64_t holdFlag, std::int64_t key,
                                 std::vector<std::string> names) {
    std::lock_guard lock(core_->mu);
    // Only noted here: the lacking keys and refused names change at the next round, run by
    // setTriggers(), retryChords() or createTap().
    core_->elsewhere[{holdFlag, key}] = std::move(names);
}

void SimKeySource::letGo(std::uint64_t holdFlag, std::int64_t key) {
    std::lock_guard lock(core_->mu);
    core_->elsewhere.erase({holdFlag, key});
}

void SimKeySource::setRefused(std::vector<std::string> names) {
    std::lock_guard lock(core_->mu);
    // Replaces the names alone; the next round compares its result with them and then overwrites
    // them.
    core_->refused = std::move(names);
}

std::size_t SimKeySource::retryCalls() const {
    std::lock_guard lock(core_->mu);
    return core_->retryCalls;
}

bool SimKeySource::post(std::uint32_t type, KeyEvent event) {
    std::unique_lock lock(core_->mu);
    // Stored before the taps are asked, so a callback that reads flagsState() sees the new
    // modifiers.
    if (type == kFlagsChanged) core_->flags = event.flags;
    bool pass = true, seen = false;
    // A copy, since await() releases the lock and a tap may leave the list meanwhile; the loop
    // tests each one's state again.
    auto taps = core_->taps;
    for (auto& tap : taps) {
        if (tap->invalid || !tap->enabled || !wants(*tap, type) || core_->lacks(*tap, type, event))
            continue;
        auto p = std::make_shared<Pending>(Pending{type, event});
        if (!core_->await(lock, tap, p)) continue;
        seen = seen || p->answered;
        if (!p->pass) {
            pass = false;
            break;
        }
    }
    // The last field is the front process, or 0 when a tap swallowed the event and no application
    // gets it.
    core_->fed.push_back({type, event, seen, pass, pass ? core_->frontmost : 0});
    return pass;
}

bool SimKeySource::keyDown(std::int64_t keyCode, bool autorepeat) {
    // flagsState() takes and releases the lock before post() takes it; the mutex is not recursive,
    // so this cannot be read inside post() the same way.
    return post(kKeyDown, {keyCode, flagsState(), autorepeat});
}

bool SimKeySource::keyUp(std::int64_t keyCode) {
    return post(kKeyUp, {keyCode, flagsState(), false});
}

bool SimKeySource::flagsChanged(std::uint64_t flags) {
    const std::uint64_t changed = flags ^ flagsState();
    // Later tests win: if Shift and Command change together the event carries the Command key, as
    // it also does when nothing changed.
    std::int64_t code = kCommandKey;
    if (changed & kFlagShift) code = kShiftKey;
    if (changed & kFlagAlternate) code = kOptionKey;
    if (changed & kFlagControl) code = kControlKey;
    if (changed & kFlagCommand) code = kCommandKey;
    return post(kFlagsChanged, {code, flags, false});
}

void SimKeySource::setHeldFlags(std::uint64_t flags) {
    std::lock_guard lock(core_->mu);
    // Changes the state without feeding an event, so no tap hears of it.
    core_->flags = flags;
}

void SimKeySource::disableTaps(std::uint32_t reason) {
    std::unique_lock lock(core_->mu);
    auto taps = core_->taps;
    for (auto& tap : taps) {
        if (tap->invalid || !tap->enabled) continue;
        tap->enabled = false;
        core_->await(lock, tap, std::make_shared<Pending>(Pending{reason, KeyEvent{}}));
    }
}

void SimKeySource::setTapCreationFails(bool fails) {
    std::lock_guard lock(core_->mu);
    core_->createFails = fails;
}

void SimKeySource::setFrontmost(std::int32_t pid) {
    std::lock_guard lock(core_->mu);
    core_->frontmost = pid;
}

std::vector<SimKeySource::Fed> SimKeySource::fed() const {
    std::lock_guard lock(core_->mu);
    return core_->fed;
}

std::size_t SimKeySource::tapCount() const {
    std::lock_guard lock(core_->mu);
    return core_->taps.size();
}

bool SimKeySource::tapEnabled() const {
    std::lock_guard lock(core_->mu);
    for (auto& tap : core_->taps)
        if (tap->enabled && !tap->invalid) return true;
    return false;
}

std::uint64_t SimKeySource::lastEventMask() const {
    std::lock_guard lock(core_->mu);
    return core_->lastMask;
}

SimKeySource::Told SimKeySource::told() const {
    std::lock_guard lock(core_->mu);
    Told told = core_->told;
    // The newest tap answers for the list; with no tap it counts as closed.
    told.listOpen = !core_->taps.empty() && core_->taps.front()->listOpen;
    return told;
}

std::size_t SimKeySource::heldEvents() const {
    std::lock_guard lock(core_->mu);
    std::size_t n = 0;
    // An item that a tap thread has already taken to its callback is no longer counted.
    for (auto& tap : core_->taps) n += tap->queue.size();
    return n;
}

}  // namespace pennik
