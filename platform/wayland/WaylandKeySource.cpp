/*
 * Creates key taps and stands between them and the rest of the program. Each tap handed out is
 * listed in live_ under mu_ while it exists, which is how requestOpen() finds it. Triggers, flags
 * and focus travel through the shared block under its own mutex, and no method here locks one of
 * the two while holding the other.
 */
#include "platform/wayland/WaylandKeySource.h"

#include <algorithm>
#include <array>

namespace pennik {

// What the program holds: the tap itself, unlisted from the source when it goes.
class WaylandKeySource::Tap : public EventTap {
  public:
    // The source is kept by reference, so it must outlive its taps.
    Tap(std::unique_ptr<WaylandEventTap> tap, WaylandKeySource& source)
        : tap_(std::move(tap)), source_(source) {
        std::lock_guard lock(source_.mu_);
        source_.live_.push_back(tap_.get());
    }
    ~Tap() override {
        // This runs before tap_ is destroyed, so the pointer leaves the list while still valid,
        // and a requestOpen() midway through the list is waited for.
        std::lock_guard lock(source_.mu_);
        std::erase(source_.live_, tap_.get());
    }
    void run() override { tap_->run(); }
    void enable(bool on) override { tap_->enable(on); }
    void invalidate() override { tap_->invalidate(); }
    void setListOpen(bool open) override { tap_->setListOpen(open); }

  private:
    std::unique_ptr<WaylandEventTap> tap_;
    WaylandKeySource& source_;
};

WaylandKeySource::WaylandKeySource(Dispatch& dispatch, Log& log, std::string display)
    : dispatch_(dispatch), log_(log), display_(std::move(display)) {}

WaylandKeySource::~WaylandKeySource() = default;

std::unique_ptr<EventTap> WaylandKeySource::createTap(std::uint64_t eventMask,
                                                      TapCallback callback) {
    auto tap =
        WaylandEventTap::create(display_, eventMask, std::move(callback), shared_, dispatch_, log_);
    if (!tap) return nullptr;
    return std::make_unique<Tap>(std::move(tap), *this);
}

std::uint64_t WaylandKeySource::flagsState() {
    {
        std::lock_guard lock(mu_);
        // Without a tap nothing updates the shared flags, so old ones are not reported.
        if (live_.empty()) return 0;
    }
    const double now = dispatch_.now();
    std::lock_guard lock(shared_->mu);
    return shared_->held(now, kFocusBound);
}

void WaylandKeySource::setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) {
    std::lock_guard lock(shared_->mu);
    // Flag and keys change under one lock, so a reader holding it never sees a new flag with old
    // keys.
    shared_->triggers = {holdFlag, keys};
}

void WaylandKeySource::requestOpen(Open kind) {
    // Counted before the list is checked, so a request that finds no tap counts too.
    requests_.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard lock(mu_);
    if (live_.empty()) {
        const std::array<LogArg, 0> none{};
        log_.write("app.pennik.Pennik", "keys", LogLevel::defaultLevel,
                   "a list was asked for while no key tap runs", none);
        return;
    }
    // The lock stays held so no tap can go during the loop; request() must therefore not call back
    // into anything that takes mu_.
    for (WaylandEventTap* tap : live_) tap->request(kind);
}

bool WaylandKeySource::hasKeyboard() {
    std::lock_guard lock(shared_->mu);
    return shared_->focused;
}

void WaylandKeySource::setFlagsTiming(std::function<void(double)> timed) {
    std::lock_guard lock(shared_->mu);
    shared_->flagsTimed = std::move(timed);
}

}  // namespace pennik
