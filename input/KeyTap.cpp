#include "input/KeyTap.h"

#include <pthread.h>

#include <utility>

namespace pennik {

KeyTap::KeyTap(KeySource& keys, Dispatch& dispatch, Trust& trust, const Prefs& prefs, AppLog& log)
    : keys_(keys), dispatch_(dispatch), trust_(trust), prefs_(prefs), log_(log) {
    // From the tap's thread or from here: heard on the main thread.
    keys_.setOnChordsChanged([this] {
        dispatch_.async(lifetime_.guard([this] {
            if (onChordsChanged) onChordsChanged();
        }));
    });
}

KeyTap::~KeyTap() {
    stop();
    keys_.setOnChordsChanged({});
}

bool KeyTap::start() {
    // Also while running: a changed hold key takes effect this way.
    reload();
    if (tap_) return true;
    if (!trust_.isProcessTrusted()) return false;

    auto tap = keys_.createTap(kEventMask, [this](std::uint32_t type, const KeyEvent& event) {
        return handle(type, event);
    });
    if (!tap) {
        log_.error("event tap could not be created");
        return false;
    }
    tap_ = std::move(tap);
    live_.store(tap_.get());
    if (!ready())
        log_.error(
            "the key tap has no chord that opens a list: another program holds them; it takes "
            "one as soon as it is let go");

    EventTap* served = tap_.get();
    thread_ = std::thread([served] {
#ifdef __APPLE__
        // Every key of the system waits for this thread: it runs at the
        // highest quality of service, or the system disables a slow tap.
        pthread_set_qos_class_self_np(QOS_CLASS_USER_INTERACTIVE, 0);
        pthread_setname_np("KeyTap");
#else
        pthread_setname_np(pthread_self(), "KeyTap");
#endif
        served->enable(true);
        served->run();  // until the tap is invalidated
    });
    return true;
}

void KeyTap::stop() {
    if (tap_) {
        live_.store(nullptr);
        tap_->enable(false);
        tap_->invalidate();
        if (thread_.joinable()) thread_.join();
        tap_.reset();
    }
    stops_.fetch_add(1);
    setPickAhead(0, nullptr);
    std::lock_guard guard(lock_);
    state_.open = false;
}

void KeyTap::reload() {
    // Read the store first: the lock covers only the write.
    const std::uint64_t hold = prefs_.hold() == HoldKey::option ? 0x80000 : 0x100000;
    const bool sameApp = prefs_.isOn(Prefs::Switch::sameApp);
    {
        std::lock_guard guard(lock_);
        state_.hold = hold;
        state_.sameApp = sameApp;
    }
    // Before a tap is created, too: its creation grabs these chords.
    static const std::vector<std::int64_t> triggers{kTab, kGrave};
    keys_.setTriggers(hold, triggers);
}

bool KeyTap::ready() const {
    if (!tap_) return false;
    bool sameApp;
    {
        std::lock_guard guard(lock_);
        sameApp = state_.sameApp;
    }
    return chordsOpen(keys_.holdsChord(kTab), keys_.holdsChord(kGrave), sameApp);
}

void KeyTap::markClosed(std::uint64_t opening) {
    std::lock_guard guard(lock_);
    if (state_.opens != opening || !state_.open) return;
    state_.open = false;
    // Under the lock, so the source hears of openings and closings in order.
    if (tap_) tap_->setListOpen(false);
}

KeyTap::State KeyTap::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

bool KeyTap::handle(std::uint32_t type, const KeyEvent& event) {
    if (type == kTapDisabledByTimeout || type == kTapDisabledByUserInput) {
        // The key state stays as it is.
        if (EventTap* tap = live_.load()) tap->enable(true);
        return true;
    }
    Decision decision;
    std::uint64_t opens;
    {
        std::lock_guard guard(lock_);
        const bool wasOpen = state_.open;
        decision =
            decide(type, event.keyCode, event.flags, event.autorepeat, state_, event.character);
        opens = state_.opens;
        if (state_.open != wasOpen)
            if (EventTap* tap = live_.load()) tap->setListOpen(state_.open);
    }
    if (decision.command) {
        if (decision.command->holds<Command::Release>() || decision.command->holds<Command::Pick>())
            pickAhead(opens);
        send(*decision.command, opens, stops_.load());
    }
    return !decision.swallow;
}

void KeyTap::send(const Command& command, std::uint64_t opens, std::uint64_t stops) {
    const std::uint64_t number = sent_.fetch_add(1) + 1;
    // The main queue is FIFO, so commands keep the order of their key events.
    dispatch_.async(lifetime_.guard([this, command, opens, stops, number] {
        handled_ = number;
        // Decided before a stop(): an open would bring up a list no tap serves.
        if (stops != stops_.load()) return;
        delivered_ = opens;
        if (onCommand) onCommand(command);
    }));
}

void KeyTap::setPickAhead(std::uint64_t opening, std::function<void()> pick) {
    std::function<void()> old;  // destroyed without the lock
    std::lock_guard guard(pickLock_);
    old = std::move(pickAhead_.pick);
    pickAhead_ = PickAhead{opening, handled_, std::move(pick)};
}

void KeyTap::pickAhead(std::uint64_t opens) {
    std::function<void()> pick;
    {
        std::lock_guard guard(pickLock_);
        // A command still on its way (a Tab just before the release) would
        // move the selection: then the switcher's own pick alone decides.
        if (!pickAhead_.pick || pickAhead_.opening != opens || pickAhead_.handled != sent_.load())
            return;
        pick = std::move(pickAhead_.pick);
        pickAhead_.pick = nullptr;
    }
    pick();
}

}  // namespace pennik
