/*
 * Keeps one set of chords and a list of live taps in a shared registry, and passes new chords,
 * retries and questions on to the listed taps under the registry's mutex. createTap() builds a tap
 * from the stored chords and wraps it in an object that lists it and, on destruction, unlists it.
 * flagsState() stands apart: it has its own connection and mutex, and asks the server directly,
 * without any tap.
 */
#include "platform/x11/X11KeySource.h"

#include <algorithm>
#include <cstdlib>

#include "platform/x11/X11ReplyWait.h"
#include "platform/x11/XcbXkb.h"

namespace pennik {

// Owned jointly by the source and its taps, so either may go first. The pointers in `taps` do not
// own: use them only with `mu` held, since ~Tap() takes its own out under that lock before the tap
// is destroyed.
struct X11KeySource::Registry {
    std::mutex mu;
    X11EventTap::Chords chords{kFlagCommand, {48, 50}};  // Tab, grave
    std::vector<X11EventTap*> taps;
    std::vector<std::string> refused;  // as the last tap that went left them
    std::function<void()> changed;

    // The callback is copied under the lock and called after it, because it may call back into the
    // source, for example refusedChords(), and one thread cannot lock `mu` twice.
    void notify() {
        std::function<void()> f;
        {
            std::lock_guard lock(mu);
            f = changed;
        }
        if (f) f();
    }
};

// What the program holds: the tap itself, unlisted from the source when it goes.
class X11KeySource::Tap : public EventTap {
  public:
    Tap(std::unique_ptr<X11EventTap> tap, std::shared_ptr<Registry> registry)
        : tap_(std::move(tap)), registry_(std::move(registry)) {
        std::lock_guard lock(registry_->mu);
        registry_->taps.push_back(tap_.get());
    }
    // The body runs before tap_ is destroyed, so its refused names can still be read; they answer
    // refusedChords() while no tap is listed.
    ~Tap() override {
        {
            std::lock_guard lock(registry_->mu);
            std::erase(registry_->taps, tap_.get());
            registry_->refused = tap_->refused();
        }
        registry_->notify();  // it holds nothing any more
    }
    void run() override { tap_->run(); }
    void enable(bool on) override { tap_->enable(on); }
    void invalidate() override { tap_->invalidate(); }
    void setListOpen(bool open) override { tap_->setListOpen(open); }

  private:
    std::unique_ptr<X11EventTap> tap_;
    std::shared_ptr<Registry> registry_;
};

X11KeySource::X11KeySource(Log& log, std::string display)
    : log_(log), display_(std::move(display)), registry_(std::make_shared<Registry>()) {}

X11KeySource::~X11KeySource() {
    if (state_) xcb_disconnect(state_);
}

std::unique_ptr<EventTap> X11KeySource::createTap(std::uint64_t eventMask, TapCallback callback) {
    X11EventTap::Chords chords;
    {
        std::lock_guard lock(registry_->mu);
        chords = registry_->chords;
    }
    auto tap = X11EventTap::create(display_, eventMask, std::move(callback), chords, log_);
    if (!tap) return nullptr;
    tap->reportKeyTimes(keyTime_);
    std::weak_ptr<Registry> registry = registry_;
    tap->onChordsChanged([registry] {
        if (auto r = registry.lock()) r->notify();
    });
    // Listed before the notice, so a callback asking refusedChords() already finds this tap.
    auto made = std::make_unique<Tap>(std::move(tap), registry_);
    registry_->notify();  // its first round is in
    return made;
}

// The chords are stored even when no tap is listed, and the next createTap() starts from them.
void X11KeySource::setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) {
    std::lock_guard lock(registry_->mu);
    registry_->chords = {holdFlag, keys};
    for (X11EventTap* tap : registry_->taps) tap->setChords(registry_->chords);
}

std::vector<std::string> X11KeySource::refusedChords() {
    std::lock_guard lock(registry_->mu);
    if (registry_->taps.empty()) return registry_->refused;
    std::vector<std::string> names;
    for (X11EventTap* tap : registry_->taps)
        for (std::string& name : tap->refused())
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
    return names;
}

bool X11KeySource::holdsChord(std::int64_t key) {
    std::lock_guard lock(registry_->mu);
    for (X11EventTap* tap : registry_->taps) {
        const auto held = tap->held();
        if (std::find(held.begin(), held.end(), key) != held.end()) return true;
    }
    return false;
}

void X11KeySource::setOnChordsChanged(std::function<void()> changed) {
    std::lock_guard lock(registry_->mu);
    registry_->changed = std::move(changed);
}

void X11KeySource::retryChords() {
    std::lock_guard lock(registry_->mu);
    for (X11EventTap* tap : registry_->taps) tap->retry();
}

std::uint64_t X11KeySource::grabRounds() const {
    std::lock_guard lock(registry_->mu);
    std::uint64_t n = 0;
    for (X11EventTap* tap : registry_->taps) n += tap->grabRounds();
    return n;
}

std::uint64_t X11KeySource::reloadsHeard() const {
    std::lock_guard lock(registry_->mu);
    std::uint64_t n = 0;
    for (X11EventTap* tap : registry_->taps) n += tap->reloadsHeard();
    return n;
}

// Returns 0 both when no modifier is held and when the server gives no usable answer.
std::uint64_t X11KeySource::flagsState() {
    std::lock_guard lock(stateMu_);
    if (!state_) {
        state_ = xcb_connect(display_.empty() ? nullptr : display_.c_str(), nullptr);
        // xcb_connect() does not return null on failure; a failed connection shows up here as a
        // missing reply. This request must come before the other XKB requests on the connection.
        auto use = static_cast<xcb_xkb_use_extension_reply_t*>(
            x11AwaitReply(state_, xcb_xkb_use_extension(state_, 1, 0).sequence, kReplyTimeout));
        const bool ok = use && use->supported;
        std::free(use);
        if (!ok) {
            xcb_disconnect(state_);
            state_ = nullptr;
            return 0;
        }
    }
    // The modifier mapping may have changed since: read it with the state.
    auto map = X11KeyMap::read(state_, kReplyTimeout);
    auto st = static_cast<xcb_xkb_get_state_reply_t*>(x11AwaitReply(
        state_, xcb_xkb_get_state(state_, XCB_XKB_ID_USE_CORE_KBD).sequence, kReplyTimeout));
    std::uint64_t flags = 0;
    if (map && st) flags = map->flags(st->mods);
    std::free(st);
    // A reply that merely timed out keeps the connection; a broken one is dropped, so the next
    // call connects afresh.
    if (xcb_connection_has_error(state_)) {
        xcb_disconnect(state_);
        state_ = nullptr;
    }
    return flags;
}

}  // namespace pennik
