// A window for the tests: one xdg-shell toplevel filled with a solid colour, with the app id
// and title it is given. It closes when the compositor asks (unless told to refuse), takes
// "title NEW" lines on standard input, and reports what reaches it on standard output, one
// line each: "mapped", "keyboard-enter", "keyboard-leave", "key CODE", "pointer X Y",
// "button CODE", "close-refused".
//
//   wl_test_window --app-id editor --title "편집기" [--color 3366cc] [--size 400x300]
//                  [--refuse-close]
#include <fcntl.h>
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

namespace {

// Runs one xdg toplevel as a single-threaded event loop over the Wayland connection and standard
// input, with all state in one Window handed to most callbacks. main binds the globals, sets up
// the toplevel and commits it empty; each configure then leads to a freshly drawn buffer of the
// size agreed. Input callbacks turn seat events into output lines, while command turns input lines
// into requests. The loop runs until the window accepts a close, drawing fails or the connection
// breaks.
struct Window {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    // The size draw uses. The value from --size holds until a configure brings a positive width
    // and height.
    int width = 400, height = 300;
    // Written by toplevelConfigure and taken over by surfaceConfigure; 0 means the compositor
    // leaves the size to the client.
    int pendingWidth = 0, pendingHeight = 0;
    // --color ff0000 is stored as 0xffff0000; the XRGB8888 format that draw uses ignores the top
    // byte.
    std::uint32_t color = 0xff3366cc;
    bool refuseClose = false;
    bool mapped = false;
    bool done = false;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    // Standard output to a pipe is buffered in blocks, so without the flush a reader waiting for
    // the line would not see it yet.
    std::fflush(stdout);
}

// Runs when the compositor has finished reading the buffer. Destroying it earlier could spoil what
// is on screen, so draw leaves that to this callback.
void release(void*, wl_buffer* buffer) {
    wl_buffer_destroy(buffer);
}
const wl_buffer_listener bufferListener{release};

// A fresh buffer of the window's size each time: the compositor lets go of the old one.
bool draw(Window& w) {
    // Four bytes a pixel with no padding: 400x300 gives a stride of 1600 and a size of 480000
    // bytes.
    const int stride = w.width * 4;
    const int size = stride * w.height;
    const int fd = memfd_create("wl-test-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return false;
    void* data =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return false;
    auto* pixels = static_cast<std::uint32_t*>(data);
    for (int i = 0; i < w.width * w.height; ++i) pixels[i] = w.color;
    // Only this client's mapping goes; the pixels stay in the memory file that the pool shares
    // with the compositor.
    munmap(data, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, w.width, w.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer, &bufferListener, nullptr);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(w.surface, buffer, 0, 0);
    // Marks the whole surface as changed; the compositor need not repaint what is not damaged.
    wl_surface_damage(w.surface, 0, 0, w.width, w.height);
    wl_surface_commit(w.surface);
    return true;
}

void ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wmBaseListener{ping};

// Closes a configure sequence: the toplevel's size event has come before it, so the pending size
// is complete. The ack precedes the commit in draw, which makes the new size take effect.
void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto& w = *static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (w.pendingWidth > 0 && w.pendingHeight > 0) {
        w.width = w.pendingWidth;
        w.height = w.pendingHeight;
    }
    if (!draw(w)) w.done = true;
    if (!w.mapped) {
        w.mapped = true;
        say("mapped");
    }
}
const xdg_surface_listener surfaceListener{surfaceConfigure};

// Only stores the size. Nothing is drawn until surfaceConfigure ends the sequence.
void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
    auto& w = *static_cast<Window*>(data);
    w.pendingWidth = width;
    w.pendingHeight = height;
}
// Closing is a request that the client may decline: a refusal is reported and the window stays,
// otherwise done ends main's loop.
void toplevelClose(void* data, xdg_toplevel*) {
    auto& w = *static_cast<Window*>(data);
    if (w.refuseClose) {
        say("close-refused");
        return;
    }
    w.done = true;
}
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

// The descriptor belongs to the client once received, so it is closed even though the keymap is
// not used; key codes are reported untranslated.
void keymap(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) {
    close(fd);
}
void keyEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
    say("keyboard-enter");
}
void keyLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    say("keyboard-leave");
}
// Reports presses and drops releases, so one keystroke gives one line. The code is printed as it
// arrives, which lets the tests compare it with KEY_A and the like.
void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
         std::uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) say("key " + std::to_string(key));
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
// Fills its slot only: the keyboard inherits version 1 from the seat, and this event came later.
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener{keymap, keyEnter, keyLeave, key, modifiers, repeatInfo};

// Coordinates are relative to the window and come as 24.8 fixed point; the fraction is dropped, so
// 120.75 prints as 120. In the pointer test, x 700 on the output is 200 in the right window, which
// starts at 500.
void pointerAt(wl_fixed_t x, wl_fixed_t y) {
    say("pointer " + std::to_string(wl_fixed_to_int(x)) + " " + std::to_string(wl_fixed_to_int(y)));
}
// A pointer that jumps into the window may bring an enter with no motion after it, so the enter
// reports the position too.
void pointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    pointerAt(x, y);
}
void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void pointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    pointerAt(x, y);
}
void pointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) say("button " + std::to_string(button));
}
void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
// Bound at version 1: the later events never come.
const wl_pointer_listener pointerListener = [] {
    wl_pointer_listener l{};
    l.enter = pointerEnter;
    l.leave = pointerLeave;
    l.motion = pointerMotion;
    l.button = pointerButton;
    l.axis = pointerAxis;
    return l;
}();

// Comes after the bind and again whenever the seat gains or loses a device, so a keyboard plugged
// in later is picked up here. The null checks keep a repeated event from creating a second object
// and doubling each line.
void capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto& w = *static_cast<Window*>(data);
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !w.keyboard) {
        w.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w.keyboard, &keyboardListener, &w);
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !w.pointer) {
        w.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w.pointer, &pointerListener, &w);
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{capabilities, seatName};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto& w = *static_cast<Window*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name)
        w.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (i == wl_shm_interface.name)
        w.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (i == xdg_wm_base_interface.name)
        w.wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (i == wl_seat_interface.name && !w.seat)
        w.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

// One command line from the test.
void command(Window& w, const std::string& line) {
    // rfind with position 0 tests for the prefix alone; substr(6) skips "title ". Other lines are
    // ignored.
    if (line.rfind("title ", 0) == 0) xdg_toplevel_set_title(w.toplevel, line.substr(6).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Window w;
    std::string appId = "wl-test-window", title = "wl_test_window";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last falls through to the unknown argument
        // branch and exits with 2.
        const bool more = i + 1 < argc;
        if (a == "--app-id" && more)
            appId = argv[++i];
        else if (a == "--title" && more)
            title = argv[++i];
        else if (a == "--color" && more)
            w.color =
                0xff000000u | static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        else if (a == "--size" && more)
            std::sscanf(argv[++i], "%dx%d", &w.width, &w.height);
        else if (a == "--refuse-close")
            w.refuseClose = true;
        else {
            std::fprintf(stderr, "wl_test_window: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    w.display = wl_display_connect(nullptr);
    if (!w.display) {
        std::fprintf(stderr, "wl_test_window: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(registry, &registryListener, &w);
    // Waits until the registry has announced its globals, so that the check below sees what global
    // bound.
    wl_display_roundtrip(w.display);
    if (!w.compositor || !w.shm || !w.wmBase) {
        std::fprintf(stderr, "wl_test_window: the compositor lacks xdg-shell or shm\n");
        return 1;
    }
    xdg_wm_base_add_listener(w.wmBase, &wmBaseListener, &w);
    // Added before the next dispatch: a capabilities event handled without a listener would be
    // lost, and the window would get no keyboard or pointer. A missing seat is allowed.
    if (w.seat) wl_seat_add_listener(w.seat, &seatListener, &w);
    w.surface = wl_compositor_create_surface(w.compositor);
    w.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &surfaceListener, &w);
    w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
    xdg_toplevel_add_listener(w.toplevel, &toplevelListener, &w);
    xdg_toplevel_set_app_id(w.toplevel, appId.c_str());
    xdg_toplevel_set_title(w.toplevel, title.c_str());
    // The first commit has no buffer; it prompts the configure that leads to the first draw.
    wl_surface_commit(w.surface);

    std::string input;
    bool inputOpen = true;
    // Preparing a read fails while events are still queued, so those are dispatched first and poll
    // never sleeps on them. Once it succeeds, every path must either read the events or cancel the
    // read.
    while (!w.done) {
        while (wl_display_prepare_read(w.display) != 0) wl_display_dispatch_pending(w.display);
        wl_display_flush(w.display);
        pollfd fds[2] = {{wl_display_get_fd(w.display), POLLIN, 0}, {0, POLLIN, 0}};
        // After standard input has ended it is left out of the poll, since end of file stays
        // readable and would make the loop spin. The window itself stays open.
        if (poll(fds, inputOpen ? 2 : 1, -1) < 0) {
            wl_display_cancel_read(w.display);
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (wl_display_read_events(w.display) < 0) return 1;
        } else {
            wl_display_cancel_read(w.display);
        }
        // Reading only queues the events; the callbacks run here and may set done.
        if (wl_display_dispatch_pending(w.display) < 0) return 1;
        if (inputOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char chunk[1024];
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) {
                inputOpen = false;
                continue;
            }
            input.append(chunk, static_cast<std::size_t>(n));
            // A read may hold several lines or part of one: "title a\ntit" runs the first command
            // and keeps "tit" until the rest arrives.
            for (auto nl = input.find('\n'); nl != std::string::npos; nl = input.find('\n')) {
                command(w, input.substr(0, nl));
                input.erase(0, nl + 1);
            }
        }
    }
    // The role objects go before the surface they are built on, as xdg-shell demands.
    xdg_toplevel_destroy(w.toplevel);
    xdg_surface_destroy(w.xdgSurface);
    wl_surface_destroy(w.surface);
    // Lets the compositor process the destroy requests before the connection closes.
    wl_display_roundtrip(w.display);
    wl_display_disconnect(w.display);
    return 0;
}
