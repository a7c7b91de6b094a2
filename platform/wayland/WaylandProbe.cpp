/*
 * Opens a short-lived connection, asks for the registry and then for a sync, and collects the
 * announced interface names until the sync is answered. of() owns the state: the listeners write
 * through their data pointers into its locals while serveUntil() dispatches. The compositor
 * handles requests in order, so with the registry asked for first, its globals have arrived when
 * the sync is done.
 */
#include "platform/wayland/WaylandProbe.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace pennik {
namespace {

// A compositor that takes the connection but never answers must not hold up the start.
constexpr auto kBound = std::chrono::seconds(2);

void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    static_cast<WaylandProbe*>(data)->globals.emplace_back(interface);
}
// libwayland aborts on a null listener entry, so even an ignored event needs a handler.
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{global, globalRemove};

void synced(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener kSync{synced};

// Reads and dispatches until `done` or the bound; false when the connection failed or the
// time ran out.
bool serveUntil(wl_display* d, const bool& done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done) {
        if (wl_display_dispatch_pending(d) < 0) return false;
        if (done) break;
        // Preparing fails while events are still queued, so those are dispatched first. Once it
        // succeeds, each way on must either read or cancel.
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0) return false;
        // EAGAIN only means the socket is full for now; other errors end the wait.
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        const int n = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (n <= 0) {
            wl_display_cancel_read(d);
            // A signal restarts the wait, but the deadline is absolute, so time already spent
            // still counts.
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        if (wl_display_read_events(d) < 0) return false;
    }
    return true;
}

}  // namespace

WaylandProbe WaylandProbe::of(const std::string& display) {
    WaylandProbe probe;
    // Cleared so that an older error is not reported as the reason for a failed connect.
    errno = 0;
    wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!d) {
        probe.error = errno ? std::strerror(errno) : "no connection";
        return probe;
    }
    wl_registry* registry = wl_display_get_registry(d);
    wl_registry_add_listener(registry, &kRegistry, &probe);
    bool done = false;
    wl_callback* sync = wl_display_sync(d);
    wl_callback_add_listener(sync, &kSync, &done);
    if (serveUntil(d, done)) {
        probe.reached = true;
    } else {
        const int err = wl_display_get_error(d);
        probe.error = err ? std::string("the connection failed: ") + std::strerror(err)
                          : "no answer within 2 s";
        // A partial list is dropped: names are returned only together with reached.
        probe.globals.clear();
    }
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(d);
    return probe;
}

}  // namespace pennik
