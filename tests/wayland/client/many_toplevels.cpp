// Light Wayland toplevels by the thousand for the crowd tests and bench_wldesk_sway: one client, N
// xdg-shell toplevels each showing one shared 1×1 buffer, app ids "app0".."app299" in turn. Prints
// "mapped N" once all are on screen, then stays until its standard input closes.
//
//   many_toplevels 5000
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/xdg-shell-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts N toplevels on one Wayland connection and reports once each has had its first configure.
// main binds the globals through onGlobal, makes the single shared buffer, then creates the
// surfaces and commits them empty. The compositor answers with configures, and onSurfaceConfigure
// attaches the buffer and raises the counter in Client that main waits on. After the report, main
// keeps dispatching events, pings among them, until standard input ends.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_buffer* buffer = nullptr;
    int configured = 0;
};

struct Toplevel {
    Client* client = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    // Set on the first configure, so that later ones neither count the toplevel again nor attach
    // the buffer again.
    bool mapped = false;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* c = static_cast<Client*>(data);
    const std::string is = interface;
    if (is == wl_compositor_interface.name)
        c->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (is == wl_shm_interface.name)
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == xdg_wm_base_interface.name)
        c->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// An unanswered ping lets the compositor treat the whole client as unresponsive.
void onPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmBaseListener{onPing};

void onSurfaceConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
    auto* t = static_cast<Toplevel*>(data);
    // The ack has to come before the commit that answers this configure.
    xdg_surface_ack_configure(xdg, serial);
    if (!t->mapped) {
        t->mapped = true;
        ++t->client->configured;
        wl_surface_attach(t->surface, t->client->buffer, 0, 0);
    }
    wl_surface_commit(t->surface);
}
const xdg_surface_listener surfaceListener{onSurfaceConfigure};

void onToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void onToplevelClose(void*, xdg_toplevel*) {}
// This and onCapabilities only fill listener slots: xdg_wm_base is bound at version 1, which has
// neither event.
void onBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{onToplevelConfigure, onToplevelClose, onBounds,
                                             onCapabilities};

wl_buffer* pixel(wl_shm* shm) {
    const int fd = memfd_create("many-toplevels", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 4) != 0) return nullptr;
    void* data = mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    *static_cast<std::uint32_t*>(data) = 0xff336699;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and libwayland sent its own duplicate of fd, so
    // both can go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "many_toplevels: no compositor\n");
        return 1;
    }
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &c);
    wl_display_roundtrip(display);
    if (!c.compositor || !c.shm || !c.wmBase) return 1;
    xdg_wm_base_add_listener(c.wmBase, &wmBaseListener, nullptr);
    c.buffer = pixel(c.shm);
    if (!c.buffer) return 1;
    // Sized once and never grown: the listeners hold pointers to the elements, which a
    // reallocation would leave dangling.
    std::vector<Toplevel> toplevels(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Toplevel& t = toplevels[static_cast<std::size_t>(i)];
        t.client = &c;
        t.surface = wl_compositor_create_surface(c.compositor);
        t.xdg = xdg_wm_base_get_xdg_surface(c.wmBase, t.surface);
        xdg_surface_add_listener(t.xdg, &surfaceListener, &t);
        t.toplevel = xdg_surface_get_toplevel(t.xdg);
        xdg_toplevel_add_listener(t.toplevel, &toplevelListener, &t);
        // With 5000 windows, app0 to app199 get 17 each and app200 to app299 get 16.
        xdg_toplevel_set_app_id(t.toplevel, ("app" + std::to_string(i % 300)).c_str());
        xdg_toplevel_set_title(t.toplevel, ("window " + std::to_string(i)).c_str());
        // This commit must carry no buffer: it asks for the first configure, and xdg-shell forbids
        // attaching content before that.
        wl_surface_commit(t.surface);
        // A few at a time, so that the socket never fills.
        if (i % 64 == 63) wl_display_roundtrip(display);
    }
    // Configures handled by the roundtrips above are already counted, so this waits only for the
    // rest.
    while (c.configured < count)
        if (wl_display_dispatch(display) < 0) return 1;
    // Makes sure the compositor has processed the last attaches and commits before the line is
    // printed.
    wl_display_roundtrip(display);
    std::printf("mapped %d\n", count);
    std::fflush(stdout);
    // Serve the compositor until the input closes.
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        // Sends the acks, commits and pongs queued by the last dispatch; poll could otherwise
        // sleep while they wait here.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) {
            char b[64];
            // Bytes on standard input are thrown away; end of file, a read of 0, ends the program.
            if (read(0, b, sizeof b) <= 0) break;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_dispatch(display) < 0) break;
        } else if (fds[0].revents) {
            // A hangup or error with nothing left to read: the connection is gone.
            break;
        }
    }
    wl_display_disconnect(display);
    return 0;
}
