/*
 * Reads the keyboard on a Wayland connection of its own, through a one-pixel layer surface that
 * takes the keyboard while a list is open. create() connects and binds the globals; run() then
 * serves the connection until invalidate() is called or the connection breaks. Compositor events
 * pass through the C listeners into keyboard_, whose events are published to the shared state and
 * then handed to the callback. Other threads only queue work or set flags under mu_ and wake the
 * loop through an eventfd, so the surface and keyboard_ are touched by the thread in run() alone
 * while it serves.
 */
#include "platform/wayland/WaylandEventTap.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/wlr-layer-shell-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace pennik {

namespace {

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "keys";
constexpr const char* kNamespace = "pennik-keys";

// Seconds on the monotonic clock, which steady_clock reads on Linux and timerFd_ runs on. Key
// times and the repeat's due times have to share it, or armRepeat() would set the timer for the
// wrong moment.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The C listeners, friends of the tap: each hands its event to the tap that added it.
struct WaylandEventTapListeners {
    static WaylandEventTap* tap(void* data) { return static_cast<WaylandEventTap*>(data); }

    // A removed global is left alone here: what was bound stays bound until teardown().
    static constexpr wl_registry_listener registry{
        .global = &WaylandEventTap::onGlobal,
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };

    // libwayland aborts on an event whose handler is null, so an event of no use here still gets
    // an empty one.
    static constexpr wl_seat_listener seat{
        .capabilities = &WaylandEventTap::onCapabilities,
        .name = [](void*, wl_seat*, const char*) {},
    };

    static void enter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                      wl_array* keys) {
        WaylandEventTap* t = tap(data);
        // Only the keyboard surface of the list open now: an enter for one already gone
        // names none.
        if (!surface || surface != t->surface_) return;
        std::vector<std::uint32_t> held;
        const auto* k = static_cast<const std::uint32_t*>(keys->data);
        // The array's size is in bytes, not elements: 12 bytes are three held keys.
        held.assign(k, k + keys->size / sizeof(std::uint32_t));
        t->keyboard_.enter(held);
    }
    static void leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
        WaylandEventTap* t = tap(data);
        // closeSurface() and onCapabilities() may have told keyboard_ of the leave already; the
        // check keeps it from hearing of it twice.
        if (t->keyboard_.focused()) t->keyboard_.leave();
    }
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                    std::uint32_t state) {
        WaylandEventTap* t = tap(data);
        if (!t->keyboard_.focused()) return;
        // Stamped with the time of handling, not the event's own time, whose base the protocol
        // leaves open and which could not be compared with the repeat timer.
        t->keyboard_.key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED, steadyNow());
    }
    static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
        WaylandEventTap* t = tap(data);
        if (!t->keyboard_.focused()) return;
        t->keyboard_.modifiers(depressed, latched, locked, group);
    }
    static void repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
        // Not tied to the focus, unlike the keys: the compositor tells the rate as the keyboard is
        // bound, before any surface exists.
        tap(data)->keyboard_.repeatInfo(rate, delay);
    }

    static constexpr wl_keyboard_listener keyboard{
        .keymap = &WaylandEventTap::onKeymap,
        .enter = &enter,
        .leave = &leave,
        .key = &key,
        .modifiers = &modifiers,
        .repeat_info = &repeatInfo,
    };

    static constexpr zwlr_layer_surface_v1_listener layer{
        .configure = &WaylandEventTap::onConfigure,
        .closed = &WaylandEventTap::onClosed,
    };
};

std::unique_ptr<WaylandEventTap> WaylandEventTap::create(const std::string& display,
                                                         std::uint64_t eventMask,
                                                         TapCallback callback,
                                                         std::shared_ptr<Shared> shared,
                                                         Dispatch& dispatch, Log& log) {
    // Checked before connecting, so that the constructor may use the shared state and the callback
    // without asking.
    if (!callback || !shared) return nullptr;
    wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!d) {
        const std::array<LogArg, 1> args{std::string(std::strerror(errno))};
        log.write(kSubsystem, kCategory, LogLevel::error,
                  "the key tap cannot reach the Wayland compositor: %{public}s", args);
        return nullptr;
    }
    // Only the event types asked for reach the callback.
    TapCallback filtered = [eventMask, callback = std::move(callback)](std::uint32_t type,
                                                                       const KeyEvent& event) {
        // A type outside the mask is answered true without the callback: with bits 10 and 11 set,
        // type 12 stops here. Types from 64 up have no bit, and shifting by them would be
        // undefined, so they go through to the callback.
        if (type < 64 && !(eventMask & (std::uint64_t{1} << type))) return true;
        return callback(type, event);
    };
    // The tap owns the connection from here on: when setUp() fails, its destructor tears down what
    // was made and disconnects.
    std::unique_ptr<WaylandEventTap> tap(
        new WaylandEventTap(d, std::move(filtered), std::move(shared), dispatch, log));
    if (!tap->setUp()) return nullptr;
    return tap;
}

WaylandEventTap::WaylandEventTap(wl_display* display, TapCallback callback,
                                 std::shared_ptr<Shared> shared, Dispatch& dispatch, Log& log)
    : display_(display),
      dispatch_(dispatch),
      log_(log),
      shared_(std::move(shared)),
      callback_(std::move(callback)),
      // What the decision hears is what flagsState() says from then on: the switcher may
      // read it as soon as it hears of the list.
      keyboard_([this](std::uint32_t type, const KeyEvent& event) {
          // publish() has released the shared lock by the time callback_ runs, so the callback may
          // read the shared state itself.
          publish();
          return callback_(type, event);
      }),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    // The shared state comes from the caller, so it is put back to no list, no keyboard and
    // nothing held. flagsTimed is copied this once; setting it later does not reach this tap. The
    // triggers stay as they are.
    std::lock_guard lock(shared_->mu);
    keyboard_.onFlagsTimed = shared_->flagsTimed;
    shared_->flags = 0;
    shared_->focused = false;
    shared_->asked.reset();
    shared_->refused = false;
}

// run() must have returned before this, since it uses the display and both descriptors. The
// descriptors go last, and teardown() does nothing when run() has already done it.
WaylandEventTap::~WaylandEventTap() {
    teardown();  // when run() never served it
    if (wakeFd_ >= 0) close(wakeFd_);
    if (timerFd_ >= 0) close(timerFd_);
}

void WaylandEventTap::log(LogLevel level, const std::string& text) {
    // The text travels as an argument, never as the format, so a percent sign in it stays plain
    // text.
    const std::array<LogArg, 1> args{text};
    log_.write(kSubsystem, kCategory, level, "%{public}s", args);
}

// Runs in create(), before run(), so nothing else uses the connection yet. It may stop halfway;
// teardown() copes with the members still null.
bool WaylandEventTap::setUp() {
    if (wakeFd_ < 0 || timerFd_ < 0) {
        log(LogLevel::error, "the key tap could not make its wake-up descriptors");
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    // The listener has to be there before the first round trip dispatches, or the announced
    // globals would be lost.
    wl_registry_add_listener(registry_, &WaylandEventTapListeners::registry, this);
    // The globals, then the seat's capabilities (the keyboard) and the keymap.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        log(LogLevel::error, "the key tap lost the Wayland compositor while starting");
        return false;
    }
    std::string missing;
    // Collects what is absent into one line, so that a compositor lacking two globals is told of
    // both, with a comma between them.
    auto lacks = [&](bool has, const char* what) {
        if (has) return;
        if (!missing.empty()) missing += ", ";
        missing += what;
    };
    lacks(compositor_, "wl_compositor");
    lacks(shm_, "wl_shm");
    lacks(seat_, "wl_seat (a keyboard)");
    lacks(layerShell_, "zwlr_layer_shell_v1 (a surface that takes the keyboard)");
    if (!missing.empty()) {
        log(LogLevel::error,
            "the key tap cannot read the keyboard: the compositor offers no " + missing);
        return false;
    }

    // One transparent pixel, shown by every keyboard surface.
    const int fd = memfd_create("pennik-keys", MFD_CLOEXEC);
    // Growing the file fills it with zero bytes, and four of those are one ARGB8888 pixel with
    // alpha 0, so nothing has to be drawn.
    if (fd < 0 || ftruncate(fd, 4) < 0) {
        if (fd >= 0) close(fd);
        log(LogLevel::error, "the key tap could not make its surface's pixel");
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, 4);
    buffer_ = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // request was queued, so both can go before the flush.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_display_flush(display_);
    return true;
}

void WaylandEventTap::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version) {
    auto* t = static_cast<WaylandEventTap*>(data);
    auto bind = [&](const wl_interface* iface, std::uint32_t want) {
        // Binding above the announced version is a protocol error, hence the smaller of the two: a
        // seat announced at 9 is bound at 7, one at 5 stays at 5.
        return wl_registry_bind(registry, name, iface, std::min(version, want));
    };
    const std::string_view i(interface);
    if (i == wl_compositor_interface.name && !t->compositor_) {
        t->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (i == wl_shm_interface.name && !t->shm_) {
        t->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (i == wl_seat_interface.name && !t->seat_) {
        // The first seat; version 4 brings the repeat rate, 7 the private keymap mapping.
        t->seatVersion_ = std::min(version, 7u);
        t->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 7));
        wl_seat_add_listener(t->seat_, &WaylandEventTapListeners::seat, t);
    } else if (i == zwlr_layer_shell_v1_interface.name && !t->layerShell_) {
        t->layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    }
}

// Comes again whenever the seat gains or loses a device. The keyboard is fetched once and given
// back when the capability goes, so a keyboard plugged in later is taken up as well.
void WaylandEventTap::onCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto* t = static_cast<WaylandEventTap*>(data);
    const bool has = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has && !t->keyboardProxy_) {
        t->keyboardProxy_ = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(t->keyboardProxy_, &WaylandEventTapListeners::keyboard, t);
    } else if (!has && t->keyboardProxy_) {
        // The release request exists only from a certain seat version on; before it, just the
        // client's side of the object can be dropped.
        if (t->seatVersion_ >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(t->keyboardProxy_);
        else
            wl_keyboard_destroy(t->keyboardProxy_);
        t->keyboardProxy_ = nullptr;
        // No leave event can arrive through a keyboard given back, so keyboard_ is told here.
        if (t->keyboard_.focused()) t->keyboard_.leave();
    }
}

// The descriptor belongs to this handler, so each path closes it. On a failure keyboard_ keeps the
// keymap it had.
void WaylandEventTap::onKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd,
                               std::uint32_t size) {
    auto* t = static_cast<WaylandEventTap*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        t->log(LogLevel::error, "the compositor's keyboard has no XKB keymap");
        return;
    }
    // A private mapping is what the protocol demands from version 7 on. It outlives the
    // descriptor, which is closed right after.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) {
        t->log(LogLevel::error, "the key tap could not read the compositor's keymap");
        return;
    }
    auto map = WaylandKeyMap::fromText(std::string_view(static_cast<const char*>(text), size));
    // Only after fromText(), which reads straight from the mapping.
    munmap(text, size);
    if (!map) {
        t->log(LogLevel::error, "the compositor's keymap does not compile");
        return;
    }
    t->keyboard_.keymap(std::move(map));
}

void WaylandEventTap::onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                                  std::uint32_t, std::uint32_t) {
    auto* t = static_cast<WaylandEventTap*>(data);
    if (layer != t->layer_) return;
    // The acknowledgement has to precede the commit that answers it, and attaching a buffer before
    // the first configure is acknowledged is a protocol error.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    // The pixel once, at the first configure: the surface maps and takes the keyboard.
    wl_surface_attach(t->surface_, t->buffer_, 0, 0);
    wl_surface_damage(t->surface_, 0, 0, 1, 1);
    wl_surface_commit(t->surface_);
}

void WaylandEventTap::onClosed(void* data, zwlr_layer_surface_v1* layer) {
    auto* t = static_cast<WaylandEventTap*>(data);
    if (layer != t->layer_) return;
    // The compositor will not show it (or took it away): the keyboard does not come, so the
    // hold key counts as up and the list's release watchdog closes it.
    const bool hadKeyboard = t->keyboard_.focused();
    // The focus is read before this call, which makes keyboard_ leave. The call also clears asked
    // and refused, so both are set only afterwards; held() then drops the hold key at once instead
    // of waiting for its bound.
    t->closeSurface();
    t->log(LogLevel::error, hadKeyboard
                                ? "the compositor closed the keyboard surface of the open list"
                                : "the compositor refused the keyboard surface of the open list");
    std::lock_guard lock(t->shared_->mu);
    t->shared_->asked = t->dispatch_.now();
    t->shared_->refused = true;
}

// Does nothing when a surface is already up. The requests are only queued here and leave with the
// flush in run().
void WaylandEventTap::openSurface() {
    if (surface_) return;
    surface_ = wl_compositor_create_surface(compositor_);
    // Clicks go through it to whatever is below.
    wl_region* none = wl_compositor_create_region(compositor_);
    // A new region is empty, and the surface takes a copy, so the region can be destroyed at once.
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(layerShell_, surface_, nullptr,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kNamespace);
    zwlr_layer_surface_v1_add_listener(layer_, &WaylandEventTapListeners::layer, this);
    // A surface anchored to no edge must give its own size; zero would be a protocol error.
    zwlr_layer_surface_v1_set_size(layer_, 1, 1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(surface_);  // asks for the first configure
    std::lock_guard lock(shared_->mu);
    if (!shared_->asked) shared_->asked = dispatch_.now();  // the request's time when it asked
    shared_->refused = false;
}

// Harmless when nothing is open. leave() comes before the lock, because an event it causes passes
// through publish(), which takes the same lock.
void WaylandEventTap::closeSurface() {
    if (keyboard_.focused()) keyboard_.leave();
    // The layer surface is the role of the wl_surface and has to be destroyed before it.
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    std::lock_guard lock(shared_->mu);
    shared_->asked.reset();
    shared_->refused = false;
}

// Takes no lock, so the caller must hold mu. While the keyboard has been asked for but has not
// come, the last flags stand until the bound runs out: asked at 10.0 with a bound of 0.5, the hold
// key still counts at 10.4 and is masked out from 10.5.
std::uint64_t WaylandEventTap::Shared::held(double now, double bound) const {
    if (focused) return flags;
    if (!asked) return 0;  // no list, no keyboard: nothing is known to be held
    if (refused || now - *asked >= bound) return flags & ~triggers.hold;
    return flags;
}

// Copies keyboard_'s state, which has no lock of its own, to where other threads can read it.
void WaylandEventTap::publish() {
    std::lock_guard lock(shared_->mu);
    shared_->flags = keyboard_.flags();
    shared_->focused = keyboard_.focused();
}

// The eventfd adds up its writes, so three posts may cause a single wake-up; drainWork() therefore
// empties the whole queue. A write fails only when the counter is full, and then a wake-up is
// pending anyway.
void WaylandEventTap::post(Work work) {
    std::lock_guard lock(mu_);
    work_.push_back(std::move(work));
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

// Only the latest value counts: off and on again between two wake-ups changes nothing.
void WaylandEventTap::enable(bool on) {
    std::lock_guard lock(mu_);
    enabled_ = on;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

// Final, as nothing sets invalid_ back. run() may be waiting in poll() or, after a lost
// connection, on cv_, so both are woken.
void WaylandEventTap::invalidate() {
    std::lock_guard lock(mu_);
    invalid_ = true;
    cv_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void WaylandEventTap::setListOpen(bool open) {
    post(ListChange{open});
}

void WaylandEventTap::request(WaylandKeyboard::Open kind) {
    post(kind);
}

// Takes one item at a time and handles it with mu_ released, so the callback may post more, which
// this same pass then takes. A change of enabled_ is applied once the queue is empty: with an
// opened list queued and the tap just disabled, the surface is made and then closed again.
void WaylandEventTap::drainWork() {
    for (;;) {
        Work work;
        bool enabled;
        {
            std::lock_guard lock(mu_);
            enabled = enabled_;
            if (work_.empty()) {
                if (enabled != enabledNow_) {
                    enabledNow_ = enabled;
                    keyboard_.setEnabled(enabled);
                    // A disabled tap holds no keyboard.
                    if (!enabled)
                        closeSurface();
                    else if (listOpen_)
                        openSurface();
                }
                return;
            }
            work = work_.front();
            work_.pop_front();
        }
        if (auto* change = std::get_if<ListChange>(&work)) {
            // Remembered even while the tap is disabled, so that enabling it later opens the
            // surface for a list still open.
            listOpen_ = change->open;
            if (!listOpen_)
                closeSurface();
            else if (enabledNow_)
                openSurface();
        } else {
            const auto kind = std::get<WaylandKeyboard::Open>(work);
            WaylandKeyboard::Triggers triggers;
            {
                // Copied out so that the lock is free during keyboard_.request(), whose events go
                // through publish().
                std::lock_guard lock(shared_->mu);
                triggers = shared_->triggers;
            }
            if (!listOpen_ && !surface_) {
                // The list it opens asks for the keyboard now: the bound starts here.
                std::lock_guard lock(shared_->mu);
                // openSurface() keeps a time already set: a request at 10.0 whose list opens at
                // 10.2 is measured from 10.0.
                shared_->asked = dispatch_.now();
                shared_->refused = false;
            }
            if (!keyboard_.request(kind, triggers, listOpen_))
                log(LogLevel::error,
                    "the compositor's binding asked for a list of the front application's "
                    "windows, but no key opens one");
        }
        publish();
    }
}

void WaylandEventTap::armRepeat() {
    const std::optional<double> due = keyboard_.repeatDue();
    // Called on every pass of the loop, so the system call is made only when the due time changed.
    if (due == armedFor_) return;
    armedFor_ = due;
    itimerspec spec{};
    if (due) {
        // An all-zero time would disarm the timer, which is what the empty spec does when nothing
        // is due. Otherwise the time is split: 12.25 becomes 12 s and 250000000 ns. A time already
        // past fires at once.
        const double at = std::max(*due, 1e-9);
        spec.it_value.tv_sec = static_cast<time_t>(at);
        spec.it_value.tv_nsec = static_cast<long>((at - std::floor(at)) * 1e9);
    }
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void WaylandEventTap::run() {
    const int fd = wl_display_get_fd(display_);
    for (;;) {
        {
            std::lock_guard lock(mu_);
            if (invalid_) break;
        }
        drainWork();
        if (wl_display_dispatch_pending(display_) < 0) break;
        // Dispatching may have run the callback, which can post work; taken here, its requests
        // leave with this pass's flush.
        drainWork();
        publish();
        armRepeat();
        // Events already queued are dispatched first, at the top.
        if (wl_display_prepare_read(display_) != 0) continue;
        short displayEvents = POLLIN;
        // The socket is full, so the wait also ends when it can be written, and the next pass
        // flushes the rest.
        if (wl_display_flush(display_) < 0 && errno == EAGAIN) displayEvents |= POLLOUT;
        pollfd fds[3] = {{fd, displayEvents, 0}, {wakeFd_, POLLIN, 0}, {timerFd_, POLLIN, 0}};
        const int ready = poll(fds, 3, -1);
        // The prepared read must end in either a read or a cancel, whatever woke the poll. Errors
        // and hang-ups count as readable so that the read reports them. The read only queues
        // events; they are dispatched at the top of the loop.
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(display_) < 0) break;
        } else {
            wl_display_cancel_read(display_);
        }
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            // Reading sets the counter back to zero; otherwise poll() would return at once from
            // then on. The queue is looked at after this, so a post arriving in between is not
            // missed.
            std::uint64_t n;
            [[maybe_unused]] ssize_t r = read(wakeFd_, &n, sizeof n);
        }
        if (fds[2].revents & POLLIN) {
            std::uint64_t n;
            [[maybe_unused]] ssize_t r = read(timerFd_, &n, sizeof n);
            // The timer fires once. Forgetting its time lets armRepeat() set it again, even for
            // the same moment.
            armedFor_.reset();
            keyboard_.repeat(steadyNow());
        }
    }
    // Zero when invalidate() ended the loop on a working connection; the teardown then follows
    // without a wait.
    if (wl_display_get_error(display_) != 0) {
        // When the whole compositor went, the program's own connection says so in its one
        // line and ends the program, stopping this tap on the way: the line here is for this
        // connection alone breaking, so it waits for that verdict first, a bounded while.
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::duration<double>(kLossBound),
                          [&] { return invalid_; })) {
            // Released while logging, so that other threads can post or invalidate meanwhile.
            // After a loss run() returns only once invalidate() has been called.
            lock.unlock();
            log(LogLevel::error, "the key tap lost its connection to the Wayland compositor");
            lock.lock();
            cv_.wait(lock, [&] { return invalid_; });
        }
    }
    teardown();
}

// Runs once, at the end of run() or in the destructor. The surface goes first, while the objects
// it was made from still exist, and the publish after it tells other threads that the keyboard is
// gone.
void WaylandEventTap::teardown() {
    if (tornDown_) return;
    tornDown_ = true;
    closeSurface();
    publish();
    if (keyboardProxy_) wl_keyboard_destroy(keyboardProxy_);
    if (buffer_) wl_buffer_destroy(buffer_);
    if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
    if (seat_) wl_seat_destroy(seat_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    keyboardProxy_ = nullptr;
    buffer_ = nullptr;
    layerShell_ = nullptr;
    seat_ = nullptr;
    shm_ = nullptr;
    compositor_ = nullptr;
    registry_ = nullptr;
    // Sends the queued destroy requests; the disconnect frees the connection, so each object made
    // on it has to be gone by then.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
}

}  // namespace pennik
