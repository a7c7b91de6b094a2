// Times switches as a user feels them, on a desktop where the switcher runs:
// keys through XTest, answers read from the X server. Prints one line per
// figure, each a median over the runs.
//
//   switch_timer PID [RUNS [PAUSE]] [--first-wait S] [--panel-delay S] [--any-panel] [--no-tap]
//
// PID: the switcher's process (its panel's owner). PAUSE: seconds between
// one switch and the next (default 0.1), as a user leaves them; the
// switcher reads the desktop a few milliseconds behind the server.
// --first-wait: how long the first opening may take (default 5 s; it reads
// the whole desktop). --panel-delay: the switcher's own delay before its panel
// shows (default 0.1 s). --any-panel: for switchers started anew for each
// switch (another process each time), the panel is any override-redirect
// window mapped on the root. --no-tap: leave out the quick tap, for those that
// cannot see a release that came before they started.
//
// Figures: hold-key release -> the chosen window active (_NET_ACTIVE_WINDOW
// changed), with the key released as soon as the panel's window reports its
// first damage after the map (the server clearing it: a user who holds about
// 0.1 s lets go just as the panel starts being painted); the quick tap's
// release -> active; and Tab -> panel mapped with its tiles painted, counted
// from when the panel is due (0.1 s after the Tab). For that last figure the
// key is held on: 16 rows of the panel's pixels are read back after each
// burst of its damage reports until 0.25 s after the map, and the figure is
// the time of the first burst after which the panel looked (but for 1 % of
// those pixels) as it does at the end.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kAlt = 64, kTab = 23;
double panelDelay = 0.1;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Desk {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active = 0, clients = 0, pid = 0, type = 0, utility = 0;
    std::uint8_t damageEvent = 0;
    std::uint32_t owner = 0;
    xcb_window_t panel = 0;
    bool anyPanel = false;
    bool panelMapped = false;
    double mappedAt = 0, paintedAt = 0, activeAt = 0;
    double damagedAt = 0;  // the last damage report handled
    bool damaged = false;  // a damage report since the pixels were last read
    xcb_window_t activeWindow = 0;

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    std::vector<std::uint32_t> cardinals(xcb_window_t w, xcb_atom_t property) {
        std::vector<std::uint32_t> out;
        auto* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (r && r->format == 32) {
            auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }
    void key(std::uint8_t type, std::uint8_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(c);
    }
    // The hold key down, then a Tab; the time the Tab went in.
    double holdAndTab() {
        key(XCB_KEY_PRESS, kAlt);
        const double at = now();
        key(XCB_KEY_PRESS, kTab);
        key(XCB_KEY_RELEASE, kTab);
        return at;
    }
    // The panel is a top-level window of the switcher's process that maps
    // without the window manager (a managed one: see the client list); from
    // then on its own map and damage events say when it is up and painted.
    void findPanel(xcb_window_t w) {
        if (panel) return;
        {
            auto p = cardinals(w, pid);
            if (p.size() == 1 && p[0] == owner) {
                adoptPanel(w);
                return;
            }
        }
    }
    void adoptPanel(xcb_window_t w) {
        panel = w;
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, panel, XCB_CW_EVENT_MASK, &mask);
        xcb_damage_create(c, xcb_generate_id(c), panel, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        panelMapped = true;
        mappedAt = now();
        paintedAt = anyPanel ? 0 : mappedAt;
        xcb_flush(c);
    }
    void handle(xcb_generic_event_t* ev) {
        const std::uint8_t kind = ev->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
            if (p->atom == active) {
                auto v = cardinals(root, active);
                if (!v.empty() && v[0] != 0 && v[0] != activeWindow) {
                    activeWindow = v[0];
                    activeAt = now();
                }
            } else if (p->atom == clients) {
                for (std::uint32_t w : cardinals(root, clients))
                    if (auto t = cardinals(w, type); !t.empty() && t[0] == utility) findPanel(w);
            }
        } else if (kind == XCB_MAP_NOTIFY) {
            auto* m = reinterpret_cast<xcb_map_notify_event_t*>(ev);
            if (anyPanel && m->override_redirect && m->event == root && m->window != panel) {
                panel = 0;
                adoptPanel(m->window);
            }
            if (!panel && m->override_redirect && m->event == root) findPanel(m->window);
            if (m->window == panel && m->event == panel) {
                panelMapped = true;
                mappedAt = now();
                paintedAt = 0;
            }
        } else if (kind == XCB_UNMAP_NOTIFY) {
            auto* m = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
            if (m->window == panel && m->event == panel) panelMapped = false;
        } else if (kind == XCB_DESTROY_NOTIFY) {
            // The next process's window may come back with the same id.
            auto* m = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
            if (m->window == panel && m->event == panel) {
                panelMapped = false;
                if (anyPanel) panel = 0;
            }
        } else if (damageEvent && kind == damageEvent + XCB_DAMAGE_NOTIFY) {
            auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
            if (panelMapped && paintedAt == 0) paintedAt = now();
            if (panelMapped) {
                damagedAt = now();
                damaged = true;
            }
            xcb_damage_subtract(c, d->damage, XCB_NONE, XCB_NONE);
            xcb_flush(c);
        }
    }
    // The panel's pixels as the server has them now, on 16 rows spread over its height: the
    // whole window takes milliseconds to read back, long enough to hide the paint it waits
    // for, and every tile is crossed by a few of these rows.
    std::vector<std::uint32_t> pixels() {
        std::vector<std::uint32_t> out;
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, panel), nullptr);
        if (!g) return out;
        const int width = g->width, height = g->height;
        std::free(g);
        constexpr int kRows = 16;
        std::vector<xcb_get_image_cookie_t> rows;
        for (int i = 0; i < kRows; ++i)
            rows.push_back(
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, panel, 0,
                              static_cast<std::int16_t>((2 * i + 1) * height / (2 * kRows)),
                              static_cast<std::uint16_t>(width), 1, ~0u));
        for (xcb_get_image_cookie_t cookie : rows) {
            auto* row = xcb_get_image_reply(c, cookie, nullptr);
            if (!row) continue;
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(row));
            out.insert(out.end(), data, data + xcb_get_image_data_length(row) / 4);
            std::free(row);
        }
        return out;
    }
    // While the panel stays up until `end`: when each burst of damage reports is handled, the
    // time of its last report and the pixels then. Then the time of the first burst after
    // which fewer than 1 % of the pixels read differ from the panel's last ones: a tile
    // missing is some 5 % of a panel of 20, while thumbnails captured anew differ from the
    // last opening's in a few pixels only (a text cursor that is no longer the focused one's).
    double settledAt(double end) {
        std::vector<std::pair<double, std::vector<std::uint32_t>>> shots;
        damaged = false;
        // A window found only as it maps may have been painted before it was
        // watched: its pixels at the map are the first candidate.
        if (anyPanel) shots.emplace_back(mappedAt, pixels());
        while (now() < end && panelMapped) {
            xcb_generic_event_t* ev = xcb_poll_for_event(c);
            if (ev) {
                handle(ev);
                std::free(ev);
                continue;
            }
            if (xcb_connection_has_error(c)) return 0;
            if (damaged) {
                damaged = false;
                shots.emplace_back(damagedAt, pixels());
                continue;
            }
            struct timespec ts {
                0, 50000
            };
            nanosleep(&ts, nullptr);
        }
        if (shots.empty()) return 0;
        const std::vector<std::uint32_t> last = pixels();
        for (const auto& [at, shot] : shots) {
            if (shot.size() != last.size()) continue;
            std::size_t differ = 0;
            for (std::size_t i = 0; i < shot.size(); ++i) differ += shot[i] != last[i];
            if (differ * 100 < last.size()) return at;
        }
        return shots.back().first;
    }
    // Handles events for `seconds`: the switcher catches up with the last
    // switch, as it has while a user moves on to the next.
    void rest(double seconds) {
        until([] { return false; }, seconds);
    }
    // Handles events until `done` holds, at most `bound` seconds.
    bool until(const std::function<bool()>& done, double bound = 3) {
        const double end = now() + bound;
        while (!done()) {
            if (now() > end) return false;
            xcb_generic_event_t* ev = xcb_poll_for_event(c);
            if (!ev) {
                if (xcb_connection_has_error(c)) return false;
                // Nothing yet: a very short nap keeps the clock's readings
                // within a tenth of a millisecond of the event.
                struct timespec ts {
                    0, 50000
                };
                nanosleep(&ts, nullptr);
                continue;
            }
            handle(ev);
            std::free(ev);
        }
        return true;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The value nine in ten of the runs stay within.
double ninetieth(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 9 / 10)];
}

}  // namespace

int main(int argc, char** argv) {
    Desk d;
    std::vector<std::string> positional;
    double firstWait = 5;
    bool quickTap = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--first-wait" && i + 1 < argc)
            firstWait = std::atof(argv[++i]);
        else if (a == "--panel-delay" && i + 1 < argc)
            panelDelay = std::atof(argv[++i]);
        else if (a == "--any-panel")
            d.anyPanel = true;
        else if (a == "--no-tap")
            quickTap = false;
        else
            positional.push_back(a);
    }
    if (positional.empty()) {
        std::fprintf(stderr,
                     "usage: switch_timer PID [RUNS [PAUSE]] [--first-wait S] [--panel-delay S] "
                     "[--any-panel] [--no-tap]\n");
        return 2;
    }
    d.owner = static_cast<std::uint32_t>(std::strtoul(positional[0].c_str(), nullptr, 10));
    const int runs = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 50;
    const double pause = positional.size() > 2 ? std::atof(positional[2].c_str()) : 0.1;
    d.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d.c)) {
        std::fprintf(stderr, "switch_timer: no X display\n");
        return 1;
    }
    d.root = xcb_setup_roots_iterator(xcb_get_setup(d.c)).data->root;
    d.active = d.atom("_NET_ACTIVE_WINDOW");
    d.clients = d.atom("_NET_CLIENT_LIST");
    d.pid = d.atom("_NET_WM_PID");
    d.type = d.atom("_NET_WM_WINDOW_TYPE");
    d.utility = d.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    if (auto* ext = xcb_get_extension_data(d.c, &xcb_damage_id); ext && ext->present) {
        d.damageEvent = ext->first_event;
        std::free(
            xcb_damage_query_version_reply(d.c, xcb_damage_query_version(d.c, 1, 1), nullptr));
    }
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.c, d.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d.c);
    if (auto v = d.cardinals(d.root, d.active); !v.empty()) d.activeWindow = v[0];

    // The first opening makes the panel's window; it is not counted.
    const xcb_window_t first = d.activeWindow;
    d.holdAndTab();
    if (!d.until([&] { return d.panel != 0; }, firstWait)) {
        std::fprintf(stderr, "switch_timer: no panel of process %u appeared\n", d.owner);
        return 1;
    }
    d.key(XCB_KEY_RELEASE, kAlt);
    d.until([&] { return !d.panelMapped && d.activeWindow != first; }, firstWait);

    std::vector<double> release, tap, painted;
    int misses = 0, switches = 0;
    for (int i = 0; i < runs; ++i) {
        // Hold, Tab, the panel up and painted: held on until it has settled, then released.
        d.rest(pause);
        const xcb_window_t shownFrom = d.activeWindow;
        const double shownTabAt = d.holdAndTab();
        if (d.until([&] { return d.panelMapped; })) {
            const double at = d.settledAt(d.mappedAt + 0.25);
            if (at > 0)
                painted.push_back(at - shownTabAt - panelDelay);
            else
                ++misses;
        } else {
            ++misses;
        }
        d.key(XCB_KEY_RELEASE, kAlt);
        // Its switch done too: a late one would be taken for the next switch's.
        if (!d.until([&] { return !d.panelMapped && d.activeWindow != shownFrom; })) ++misses;
        ++switches;

        // Hold, Tab, release as the panel starts being painted.
        d.rest(pause);
        const xcb_window_t before = d.activeWindow;
        d.holdAndTab();
        // (A panel that brought its pixels with it reports no damage: 20 ms after its map.)
        if (!d.until([&] {
                return d.panelMapped &&
                       (d.paintedAt > 0 || (d.anyPanel && now() > d.mappedAt + 0.02));
            }))
            ++misses;
        const double releaseAt = now();
        d.key(XCB_KEY_RELEASE, kAlt);
        if (d.until([&] { return d.activeWindow != before && d.activeAt >= releaseAt; }))
            release.push_back(d.activeAt - releaseAt);
        else
            ++misses;
        d.until([&] { return !d.panelMapped; });
        ++switches;

        // A quick tap back.
        if (!quickTap) continue;
        d.rest(pause);
        const xcb_window_t tapped = d.activeWindow;
        d.holdAndTab();
        const double tapAt = now();
        d.key(XCB_KEY_RELEASE, kAlt);
        if (d.until([&] { return d.activeWindow != tapped && d.activeAt >= tapAt; }))
            tap.push_back(d.activeAt - tapAt);
        else
            ++misses;
        ++switches;
    }
    std::printf(
        "release -> active (hold, Tab, release): median %.2f ms over %zu (90%% within %.2f)\n",
        median(release) * 1e3, release.size(), ninetieth(release) * 1e3);
    if (quickTap)
        std::printf("quick tap release -> active: median %.2f ms over %zu (90%% within %.2f)\n",
                    median(tap) * 1e3, tap.size(), ninetieth(tap) * 1e3);
    std::printf(
        "Tab -> panel mapped with its tiles painted, after its %.1f s delay: median %.2f ms over "
        "%zu (90%% within %.2f)\n",
        panelDelay, median(painted) * 1e3, painted.size(), ninetieth(painted) * 1e3);
    std::printf("switches timed: %d, missed: %d (no answer within 3 s)\n", switches, misses);
    return 0;
}
