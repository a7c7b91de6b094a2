/*
 * Keeps a Wayland connection that a background thread reads and the main thread dispatches. open()
 * connects and does two round trips on the calling thread; the reader starts only once the needed
 * globals are there. From then on the reader moves events off the socket and posts one job to the
 * main queue, where the listeners run and changes to the outputs are published. The mutex guards
 * the read count, the posted mark and the stop flag that the two threads share. A failure on
 * either side ends in lose(), which reports it once, on the main thread.
 */
#include "platform/wayland/WaylandConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland/wlr-foreign-toplevel-client.h>
#include <wayland/xdg-output-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

// The layer shell's generated header names an argument `namespace`, which C++ cannot read:
// only its interface is needed here, to bind it.
extern "C" const struct wl_interface zwlr_layer_shell_v1_interface;

namespace pennik {

// What is known of one output: the wl_output's events, then xdg-output's logical layout,
// which wins where both speak. Published once a done says a batch is complete.
struct WaylandConnection::OutputState {
    WaylandConnection* owner = nullptr;
    // The registry's number for this output, by which its removal is announced.
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    // The version bound, not the one offered; it decides whether the output is released or merely
    // destroyed.
    std::uint32_t version = 0;
    int x = 0, y = 0;          // wl_output geometry
    int modeW = 0, modeH = 0;  // the current mode, in pixels
    int transform = 0;
    int scale = 1;
    std::string outputName;    // wl_output v4
    bool haveLogical = false;  // xdg-output told its layout
    int lx = 0, ly = 0, lw = 0, lh = 0;
    std::string xdgName;
    // Until this is set the output is left out of the published list, as its size may still be
    // zero.
    bool done = false;  // told its layout once at least
};

namespace {

// The highest versions asked for. A compositor offering less is bound at its own version, so newer
// requests need a version check before use.
constexpr std::uint32_t kCompositorVersion = 4;
constexpr std::uint32_t kShmVersion = 1;
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 4;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kToplevelVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;

template <class T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
    // Asking for more than is offered is a protocol error that ends the connection, hence the
    // minimum: offered 6 and wanted 4 binds 4.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

Rect layoutOf(const auto& s) {
    // A logical layout whose size is missing or zero is passed over, so a position arriving alone
    // does not yield an empty rectangle.
    if (s.haveLogical && s.lw > 0 && s.lh > 0) return Rect(s.lx, s.ly, s.lw, s.lh);
    // Without xdg-output: the mode, rotated by the transform, in logical pixels.
    const bool turned = (s.transform % 2) == 1;
    // Odd transforms are the quarter turns, flipped or not, which swap the sides: a 3840 by 2160
    // mode with transform 1 and scale 2 gives 1080 by 1920.
    const int w = turned ? s.modeH : s.modeW, h = turned ? s.modeW : s.modeH;
    const int scale = s.scale > 0 ? s.scale : 1;
    return Rect(s.x, s.y, static_cast<double>(w) / scale, static_cast<double>(h) / scale);
}

}  // namespace

// The listener tables, nested so that they reach the connection's insides.
struct WaylandConnection::Listeners {
    static const wl_output_listener output;
    static const zxdg_output_v1_listener xdgOutput;
    static const wl_seat_listener seat;
};

const wl_output_listener WaylandConnection::Listeners::output = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char*, const char*, std::int32_t transform) {
            auto* s = static_cast<WaylandConnection::OutputState*>(data);
            s->x = x;
            s->y = y;
            s->transform = transform;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
           std::int32_t) {
            auto* s = static_cast<WaylandConnection::OutputState*>(data);
            // An output may announce other modes as well; taking one of those would give the wrong
            // size.
            if (flags & WL_OUTPUT_MODE_CURRENT) {
                s->modeW = w;
                s->modeH = h;
            }
        },
    .done =
        [](void* data, wl_output*) {
            auto* s = static_cast<WaylandConnection::OutputState*>(data);
            s->owner->outputChanged(*s);
        },
    .scale =
        [](void* data, wl_output*, std::int32_t factor) {
            static_cast<WaylandConnection::OutputState*>(data)->scale = factor > 0 ? factor : 1;
        },
    .name =
        [](void* data, wl_output*, const char* name) {
            static_cast<WaylandConnection::OutputState*>(data)->outputName = name ? name : "";
        },
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener WaylandConnection::Listeners::xdgOutput = {
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            auto* s = static_cast<WaylandConnection::OutputState*>(data);
            s->lx = x;
            s->ly = y;
            s->haveLogical = true;
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
            auto* s = static_cast<WaylandConnection::OutputState*>(data);
            s->lw = w;
            s->lh = h;
            s->haveLogical = true;
        },
    // Version 3 ends a batch with the wl_output's done; before it, with this one.
    .done =
        [](void* data, zxdg_output_v1* xdg) {
            auto* s = static_cast<WaylandConnection::OutputState*>(data);
            if (zxdg_output_v1_get_version(xdg) < 3) s->owner->outputChanged(*s);
        },
    .name =
        [](void* data, zxdg_output_v1*, const char* name) {
            static_cast<WaylandConnection::OutputState*>(data)->xdgName = name ? name : "";
        },
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

const wl_seat_listener WaylandConnection::Listeners::seat = {
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            auto* c = static_cast<WaylandConnection*>(data);
            // Stored before the callback runs, so that the callback sees the new capabilities.
            c->seatCapabilities_ = capabilities;
            if (c->onSeatChanged) c->onSeatChanged();
        },
    .name = [](void*, wl_seat*, const char*) {},
};

// An empty string means that nothing is lacking, which is how setUp() reads it. With both missing,
// the two reasons are joined by "and".
std::string WaylandConnection::missing(bool toplevelManager, bool layerShell) {
    if (toplevelManager && layerShell) return {};
    std::string why = "the compositor offers ";
    if (!toplevelManager) why += "no zwlr_foreign_toplevel_manager_v1 (the window list)";
    if (!toplevelManager && !layerShell) why += " and ";
    if (!layerShell) why += "no zwlr_layer_shell_v1 (the panel)";
    return why;
}

std::unique_ptr<WaylandConnection> WaylandConnection::open(Dispatch& dispatch,
                                                           const std::string& display,
                                                           std::string* why) {
    wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!d) {
        if (why) {
            const char* named = display.empty() ? std::getenv("WAYLAND_DISPLAY") : display.c_str();
            *why = std::string("cannot connect to the Wayland compositor") +
                   (named && *named ? std::string(" at ") + named : std::string());
        }
        return nullptr;
    }
    // From here the object owns the display, so a failed setUp() is cleaned up by the destructor,
    // which copes with a half-built connection.
    std::unique_ptr<WaylandConnection> c(new WaylandConnection(dispatch, d));
    if (!c->setUp(why)) return nullptr;
    return c;
}

WaylandConnection::WaylandConnection(Dispatch& dispatch, wl_display* display)
    : dispatch_(dispatch), display_(display) {}

bool WaylandConnection::setUp(std::string* why) {
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        .global = &WaylandConnection::onGlobal,
        .global_remove = &WaylandConnection::onGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // Before the reader runs, this thread reads for itself: the globals, then what the
    // outputs and the seat say about themselves once bound.
    for (int i = 0; i < 2; ++i)
        if (wl_display_roundtrip(display_) < 0) {
            if (why) *why = "the Wayland compositor closed the connection";
            return false;
        }
    // The toplevel manager counts as present once announced, by its number, because it is not
    // bound yet; the layer shell is already bound.
    const std::string lacking = missing(toplevelName_ != 0, layerShell_ != nullptr);
    if (!lacking.empty() || !compositor_ || !shm_) {
        if (why)
            *why = !lacking.empty() ? lacking : "the compositor offers no wl_compositor or wl_shm";
        return false;
    }
    // Non-blocking at both ends: the reader can drain the pipe until it is empty, and a writer
    // does not hang when it is full.
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (why) *why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    readerQueue_ = wl_display_create_queue(display_);
    // Started last, since the thread uses the pipe and the queue at once.
    reader_ = std::thread([this] { read(); });
    return true;
}

// Stops the reader before freeing anything it uses, then destroys the proxies, and disconnects at
// the end because they all belong to the display. The reader is not running if setUp() failed, so
// each part is checked first.
WaylandConnection::~WaylandConnection() {
    if (reader_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        const char byte = 0;
        // The reader's poll has no timeout, so the flag alone would not wake it. The flag is set
        // first, so that the reader finds it when the byte arrives.
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &byte, 1);
        reader_.join();
    }
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
    if (readerQueue_) wl_event_queue_destroy(readerQueue_);
    for (auto& s : outputStates_) {
        if (s->xdg) zxdg_output_v1_destroy(s->xdg);
        if (s->output) {
            // The release request exists from version 3 on; sending it to an older output would be
            // a protocol error.
            if (s->version >= 3)
                wl_output_release(s->output);
            else
                wl_output_destroy(s->output);
        }
    }
    if (xdgOutputManager_) zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (toplevelManager_) zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager_);
    // Destroyed through the generic proxy call, as the typed function is in the header that cannot
    // be included.
    if (layerShell_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    if (seat_) {
        if (wl_seat_get_version(seat_) >= 5)
            wl_seat_release(seat_);
        else
            wl_seat_destroy(seat_);
    }
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    // Destroying and releasing only queue requests; this tries to send them before the socket
    // closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// Takes the first global of each kind and ignores repeats, except outputs, each of which gets its
// own state. It runs in the first round trip and again for whatever appears later, such as a newly
// attached screen.
void WaylandConnection::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
    auto* c = static_cast<WaylandConnection*>(data);
    const std::string_view is(interface);
    if (is == wl_compositor_interface.name && !c->compositor_) {
        c->compositor_ = bind<wl_compositor>(registry, name, &wl_compositor_interface, version,
                                             kCompositorVersion);
    } else if (is == wl_shm_interface.name && !c->shm_) {
        c->shm_ = bind<wl_shm>(registry, name, &wl_shm_interface, version, kShmVersion);
    } else if (is == wl_seat_interface.name && !c->seat_) {
        c->seat_ = bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
        wl_seat_add_listener(c->seat_, &Listeners::seat, c);
    } else if (is == zwlr_layer_shell_v1_interface.name && !c->layerShell_) {
        c->layerShell_ = bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface,
                                                   version, kLayerShellVersion);
    } else if (is == zwlr_foreign_toplevel_manager_v1_interface.name && !c->toplevelName_) {
        // Only the number and version are kept; toplevelManager() binds later, because binding
        // starts the stream of toplevels.
        c->toplevelName_ = name;
        c->toplevelVersion_ = std::min(version, kToplevelVersion);
    } else if (is == zxdg_output_manager_v1_interface.name && !c->xdgOutputManager_) {
        c->xdgOutputManager_ = bind<zxdg_output_manager_v1>(
            registry, name, &zxdg_output_manager_v1_interface, version, kXdgOutputVersion);
        // Globals come in no fixed order: outputs announced before this manager are hooked up
        // here, later ones in addOutput().
        for (auto& s : c->outputStates_) c->watchXdgOutput(*s);
    } else if (is == wl_output_interface.name) {
        c->addOutput(name, version);
    }
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    static_cast<WaylandConnection*>(data)->removeOutput(name);
}

// Binds on the first call and returns the same proxy afterwards, or null if none was announced.
// The caller must attach its listener before events are next dispatched, or the first toplevels
// are lost.
zwlr_foreign_toplevel_manager_v1* WaylandConnection::toplevelManager() {
    if (!toplevelManager_ && toplevelName_)
        toplevelManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry_, toplevelName_, &zwlr_foreign_toplevel_manager_v1_interface,
                             toplevelVersion_));
    return toplevelManager_;
}

void WaylandConnection::addOutput(std::uint32_t name, std::uint32_t version) {
    // Held by pointer because the listeners keep its address, which must not move when the vector
    // grows.
    auto s = std::make_unique<OutputState>();
    s->owner = this;
    s->name = name;
    s->version = std::min(version, kOutputVersion);
    s->output = static_cast<wl_output*>(
        wl_registry_bind(registry_, name, &wl_output_interface, s->version));
    wl_output_add_listener(s->output, &Listeners::output, s.get());
    watchXdgOutput(*s);
    outputStates_.push_back(std::move(s));
}

void WaylandConnection::watchXdgOutput(OutputState& s) {
    // Called from both places where an output and the manager can meet; whichever comes second
    // does the work, and a repeat does nothing.
    if (s.xdg || !xdgOutputManager_) return;
    s.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, s.output);
    zxdg_output_v1_add_listener(s.xdg, &Listeners::xdgOutput, &s);
}

void WaylandConnection::removeOutput(std::uint32_t name) {
    auto it = std::find_if(outputStates_.begin(), outputStates_.end(),
                           [name](const auto& s) { return s->name == name; });
    // Removals of other kinds of global arrive here too and match no output.
    if (it == outputStates_.end()) return;
    OutputState& s = **it;
    if (s.xdg) zxdg_output_v1_destroy(s.xdg);
    if (s.version >= 3)
        wl_output_release(s.output);
    else
        wl_output_destroy(s.output);
    // Erased before publishing, so that observers get a list without it. The reference s is dead
    // from here on, and so is the wl_output pointer in the list published earlier.
    outputStates_.erase(it);
    publishOutputs();
}

void WaylandConnection::outputChanged(OutputState& s) {
    s.done = true;
    publishOutputs();
}

// Rebuilds the whole list and compares it with the last one, so a batch that changes nothing stays
// silent. An output whose first batch is unfinished is skipped.
void WaylandConnection::publishOutputs() {
    std::vector<Output> now;
    now.reserve(outputStates_.size());
    for (const auto& s : outputStates_) {
        if (!s->done) continue;
        now.push_back(Output{s->name, s->output, layoutOf(*s), s->scale,
                             !s->xdgName.empty() ? s->xdgName : s->outputName});
    }
    if (now == outputs_) return;
    // Replaced before the callback, which may ask output() for the new entries.
    outputs_ = std::move(now);
    if (onOutputsChanged) onOutputsChanged();
}

// The result points into the published list and is good only until that list next changes.
const WaylandConnection::Output* WaylandConnection::output(wl_output* output) const {
    for (const Output& o : outputs_)
        if (o.output == output) return &o;
    return nullptr;
}

void WaylandConnection::flush() {
    if (failed_) return;
    if (wl_display_flush(display_) >= 0) return;
    if (errno != EAGAIN) return lose();
    // A full socket: the reader flushes the rest once it drains.
    const char byte = 1;
    // The value of the byte does not matter: the reader wakes, finds its own flush blocked as
    // well, and polls for room to write.
    [[maybe_unused]] auto n = ::write(wakeFds_[1], &byte, 1);
}

// Each turn prepares a read, flushes, waits, and then either reads or cancels. A prepared read
// must end in one of those two before the loop goes round or returns, since other threads reading
// the display would wait on it.
void WaylandConnection::read() {
    const int fd = wl_display_get_fd(display_);
    for (;;) {
        // Prepared on a queue nothing lives on, so that reading never waits for the main
        // thread to dispatch what came before: a compositor cuts off a client that does not
        // take its events as fast as it sends them (thousands of toplevels at the bind).
        if (wl_display_prepare_read_queue(display_, readerQueue_) != 0) {
            wl_display_dispatch_queue_pending(display_, readerQueue_);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                wl_display_cancel_read(display_);
                return;
            }
        }
        // With the socket full, the poll also waits for room to write. Waking for that alone
        // cancels the read, and the next turn flushes again.
        bool wantWrite = wl_display_flush(display_) < 0 && errno == EAGAIN;
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                         {wakeFds_[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        // An interrupted poll is no failure; the loop simply goes round and prepares again.
        if (n < 0 && errno != EINTR) {
            wl_display_cancel_read(display_);
            lose();
            return;
        }
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            // Emptied completely, or the next poll would return at once for the bytes left over.
            while (::read(wakeFds_[0], buffer, sizeof buffer) > 0) {
            }
            std::lock_guard lock(mutex_);
            if (stopping_) {
                wl_display_cancel_read(display_);
                return;
            }
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            // This ends the prepared read even when it fails, so the error path must not cancel
            // it.
            if (wl_display_read_events(display_) < 0) {
                lose();
                return;
            }
            {
                std::lock_guard lock(mutex_);
                // Counted after the events are queued, so whoever sees the new count also finds
                // the events.
                ++reads_;
            }
            changed_.notify_all();
            post();
        } else {
            wl_display_cancel_read(display_);
        }
    }
}

std::uint64_t WaylandConnection::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

// Merges wake-ups: three reads before the main thread gets round to it queue one job, which
// dispatches the events of all three.
void WaylandConnection::post() {
    {
        std::lock_guard lock(mutex_);
        if (posted_) return;
        posted_ = true;
    }
    dispatch_.async(lifetime_.guard([this] { dispatchEvents(); }));
}

void WaylandConnection::dispatchEvents() {
    {
        std::lock_guard lock(mutex_);
        // Cleared before dispatching, not after: a read that lands during the dispatch then posts
        // a new job, and its events are not left lying.
        posted_ = false;
    }
    ++dispatches_;
    const int n = failed_ ? -1 : wl_display_dispatch_pending(display_);
    if (n < 0) lose();
}

// May be called from either thread. The failure is marked and waiters are woken at once; off the
// main thread the call is then repeated there, so lostTold_ is used by one thread only and onLost
// runs once.
void WaylandConnection::lose() {
    failed_ = true;
    {
        std::lock_guard lock(mutex_);
        ++reads_;  // a round trip waiting on the reader gives up
    }
    changed_.notify_all();
    if (!dispatch_.isMainThread()) {
        dispatch_.async(lifetime_.guard([this] { lose(); }));
        return;
    }
    if (lostTold_) return;
    lostTold_ = true;
    if (onLost) onLost();
}

// Returns true once the compositor has answered everything sent before. It dispatches events
// itself while waiting, so listeners and callbacks may run inside this call, and it must be used
// on the main thread.
bool WaylandConnection::roundtrip() {
    if (failed_) return false;
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    static const wl_callback_listener listener = {
        .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &listener, &done);
    flush();
    // One deadline for the whole call, so a steady stream of other events cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(kRoundtripTimeout));
    for (;;) {
        std::uint64_t reads;
        {
            std::lock_guard lock(mutex_);
            // Noted before dispatching, not after. If the count is 7 here and a read makes it 8
            // during the dispatch, the wait below ends at once; noted later, that read would be
            // missed and the wait could run to the deadline.
            reads = reads_;
        }
        dispatchEvents();
        if (done || failed_) break;
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return reads_ != reads || stopping_; }))
            break;
    }
    // Unanswered in time: its answer, should it come, goes nowhere.
    wl_callback_destroy(callback);
    return done;
}

}  // namespace pennik
