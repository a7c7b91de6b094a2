// Many light top-level windows for load runs: xterms cost megabytes each, these
// cost the server a window and a few properties. Each process is one
// "application" (its own WM_CLASS and _NET_WM_PID); the windows are created
// first and then mapped all at once, so the time the window manager takes to
// manage them can be read from the server alone.
//
//   many_windows N [--processes P] [--cycles K] [--idle-pid PID] [--size WxH] [--huge]
//                  [--wm-places]
//
// Each cycle maps the N windows and times the first map request -> the last of
// them in _NET_CLIENT_LIST; every cycle but the last destroys them again (and
// times them leaving the list). The last set stays mapped: after "ready" the
// program waits until it is killed. --idle-pid: before each cycle, wait until
// that process has used no CPU for 0.3 s (it has caught up with the last one).
// --huge: also one 32767 x 32767 override-redirect window, kept below the others.
// The windows ask for positions of their own (a cascade over the screen), as
// restored sessions do: openbox's placement of a new window looks at every
// window already there and would take most of the time measured;
// --wm-places leaves it to the window manager.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

void sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Options {
    int count = 0, processes = 4, cycles = 1, width = 320, height = 240;
    pid_t idlePid = 0;
    bool huge = false, wmPlaces = false;
};

// One application: told by its parent to create, map or destroy its share of the windows.
void child(const Options& o, int index, int first, int count, int commands, int answers) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) _exit(1);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME"), utf8 = atom(c, "UTF8_STRING"),
                     netPid = atom(c, "_NET_WM_PID"), type = atom(c, "_NET_WM_WINDOW_TYPE"),
                     normal = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const int spanX = std::max(1, screen->width_in_pixels - o.width),
              spanY = std::max(1, screen->height_in_pixels - o.height);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    const std::string klass =
        "load-" + std::to_string(index) + '\0' + "Load" + std::to_string(index) + '\0';
    std::vector<xcb_window_t> windows;
    char command;
    while (readAll(commands, &command, 1)) {
        if (command == 'c') {
            windows.clear();
            for (int i = 0; i < count; ++i) {
                const xcb_window_t w = xcb_generate_id(c);
                const std::uint32_t values[] = {
                    0x203040u + static_cast<std::uint32_t>((first + i) * 2654435761u % 0xa0a0a0u)};
                const int n = first + i;
                const auto x = static_cast<std::int16_t>(n * 37 % spanX),
                           y = static_cast<std::int16_t>(n * 23 % spanY);
                xcb_create_window(
                    c, XCB_COPY_FROM_PARENT, w, screen->root, x, y,
                    static_cast<std::uint16_t>(o.width), static_cast<std::uint16_t>(o.height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
                const std::string title = "Window " + std::to_string(first + i + 1) + " of " +
                                          std::to_string(o.count) + " — load " +
                                          std::to_string(index);
                const auto len = static_cast<std::uint32_t>(title.size());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, len,
                                    title.data());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                                    8, len, title.data());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                    8, static_cast<std::uint32_t>(klass.size()), klass.data());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE,
                                    XCB_ATOM_STRING, 8,
                                    static_cast<std::uint32_t>(std::strlen(host)), host);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1,
                                    &pid);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1,
                                    &normal);
                if (!o.wmPlaces) {
                    // WM_NORMAL_HINTS: flags (USPosition | USSize), then x, y, width, height.
                    std::uint32_t hints[18] = {
                        1 | 2, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(o.width), static_cast<std::uint32_t>(o.height)};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
                }
                windows.push_back(w);
            }
            sync(c);
            if (!writeAll(answers, windows.data(), windows.size() * sizeof(xcb_window_t))) break;
        } else if (command == 'm') {
            for (xcb_window_t w : windows) xcb_map_window(c, w);
            xcb_flush(c);
        } else if (command == 'd') {
            for (xcb_window_t w : windows) xcb_destroy_window(c, w);
            xcb_flush(c);
            windows.clear();
        }
    }
    xcb_disconnect(c);
    _exit(0);
}

std::vector<pid_t> children;

void endChildren(int) {
    for (pid_t p : children) kill(p, SIGTERM);
    _exit(0);
}

// CPU ticks a process has used, or -1 once it is gone.
long cpuTicks(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char buffer[1024] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    const char* p = std::strrchr(buffer, ')');
    if (!p) return -1;
    long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd of the line, utime the 14th, stime the 15th.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) !=
        2)
        return -1;
    return utime + stime;
}

void waitIdle(pid_t pid) {
    if (!pid) return;
    const double end = now() + 120;
    long last = cpuTicks(pid);
    while (last >= 0 && now() < end) {
        usleep(300000);
        const long ticks = cpuTicks(pid);
        if (ticks == last) return;
        last = ticks;
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? argv[++i] : (char*)"0"; };
        if (a == "--processes")
            o.processes = std::atoi(next());
        else if (a == "--cycles")
            o.cycles = std::atoi(next());
        else if (a == "--idle-pid")
            o.idlePid = static_cast<pid_t>(std::atoi(next()));
        else if (a == "--size")
            std::sscanf(next(), "%dx%d", &o.width, &o.height);
        else if (a == "--huge")
            o.huge = true;
        else if (a == "--wm-places")
            o.wmPlaces = true;
        else
            o.count = std::atoi(a.c_str());
    }
    if (o.count <= 0 || o.processes <= 0 || o.cycles <= 0) {
        std::fprintf(stderr,
                     "usage: many_windows N [--processes P] [--cycles K] [--idle-pid PID] "
                     "[--size WxH] [--huge] [--wm-places]\n");
        return 2;
    }
    o.processes = std::min(o.processes, o.count);
    setvbuf(stdout, nullptr, _IOLBF, 0);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "many_windows: no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    sync(c);

    if (o.huge) {
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {0x102030u, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 32767, 32767, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        const char title[] = "huge";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        xcb_map_window(c, w);
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        sync(c);
        std::printf("huge: 32767 x 32767 override-redirect window 0x%x mapped\n", w);
    }

    signal(SIGTERM, endChildren);
    signal(SIGINT, endChildren);
    std::vector<int> commands, answers, shares;
    for (int p = 0; p < o.processes; ++p) {
        const int first = o.count * p / o.processes, last = o.count * (p + 1) / o.processes;
        int down[2], up[2];
        if (pipe(down) || pipe(up)) return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            child(o, p + 1, first, last - first, down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        children.push_back(pid);
        commands.push_back(down[1]);
        answers.push_back(up[0]);
        shares.push_back(last - first);
    }
    auto tell = [&](char command) {
        for (int fd : commands) writeAll(fd, &command, 1);
    };

    // How many of `ours` (sorted) the client list holds now.
    auto managed = [&](const std::vector<xcb_window_t>& ours) {
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, clientList, XCB_ATOM_WINDOW, 0, 1u << 20),
            nullptr);
        std::size_t n = 0;
        if (r && r->format == 32) {
            const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            const int len = xcb_get_property_value_length(r) / 4;
            for (int i = 0; i < len; ++i) n += std::binary_search(ours.begin(), ours.end(), v[i]);
        }
        std::free(r);
        return n;
    };
    // Waits (at most `bound` seconds) until `done(count of ours in the list)`; the time it held.
    auto waitList = [&](const std::vector<xcb_window_t>& ours, auto done, double bound) {
        const double end = now() + bound;
        while (now() < end) {
            xcb_generic_event_t* ev = xcb_wait_for_event(c);
            if (!ev) return -1.0;
            bool changed = false;
            do {
                if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom == clientList)
                    changed = true;
                std::free(ev);
            } while ((ev = xcb_poll_for_event(c)));
            if (changed && done(managed(ours))) return now();
        }
        return -1.0;
    };

    std::vector<double> manageTimes, goneTimes;
    for (int cycle = 1; cycle <= o.cycles; ++cycle) {
        waitIdle(o.idlePid);
        tell('c');
        std::vector<xcb_window_t> ours;
        for (std::size_t p = 0; p < answers.size(); ++p) {
            std::vector<xcb_window_t> ids(static_cast<std::size_t>(shares[p]));
            if (!readAll(answers[p], ids.data(), ids.size() * sizeof(xcb_window_t))) {
                std::fprintf(stderr, "many_windows: a client could not create its windows\n");
                endChildren(0);
            }
            ours.insert(ours.end(), ids.begin(), ids.end());
        }
        std::sort(ours.begin(), ours.end());
        const double mapAt = now();
        tell('m');
        const double all = waitList(
            ours, [&](std::size_t n) { return n == ours.size(); }, 600);
        if (all < 0) {
            std::printf("cycle %d: not all %d windows were managed within 600 s\n", cycle, o.count);
            continue;
        }
        manageTimes.push_back(all - mapAt);
        std::printf("cycle %d: %d windows managed in %.1f ms\n", cycle, o.count,
                    (all - mapAt) * 1e3);
        if (cycle == o.cycles) break;
        waitIdle(o.idlePid);
        const double destroyAt = now();
        tell('d');
        const double gone = waitList(
            ours, [](std::size_t n) { return n == 0; }, 600);
        if (gone > 0) goneTimes.push_back(gone - destroyAt);
    }
    std::printf(
        "window manager: %d new windows managed (first map request -> last in "
        "_NET_CLIENT_LIST): median %.1f ms over %zu\n",
        o.count, median(manageTimes) * 1e3, manageTimes.size());
    if (!goneTimes.empty())
        std::printf("window manager: %d windows destroyed -> gone from the list: median %.1f ms\n",
                    o.count, median(goneTimes) * 1e3);
    std::printf("ready\n");
    // Stays until killed (the children end with it) or until the server goes.
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) std::free(ev);
    endChildren(0);
}
