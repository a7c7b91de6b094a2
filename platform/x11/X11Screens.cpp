/*
 * Keeps the list of screens in points, with the origin at the bottom left, and picks the one in
 * use. read() does the main work: it asks the server for the monitors, the current desktop and its
 * work area, then rebuilds xFrames_ and screens_ together, so one index means the same monitor in
 * both. The constructor subscribes to the events that call read() again, and a new pixel ratio
 * does so too. screens() returns the stored list, while mainScreen() asks the server for a point
 * and looks it up in xFrames_.
 */
#include "platform/x11/X11Screens.h"

#include <xcb/randr.h>

#include <algorithm>

namespace pennik {

namespace {

// The right and bottom edges are left out, so a point on a shared edge has one owner: with screens
// from 0 to 1920 and 1920 to 3840, x = 1920 lies in the second.
bool contains(const Rect& r, double x, double y) {
    return x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY();
}

// Cuts a down to b: a 1920 × 1080 screen at the origin and a work area of (0, 30, 1920, 1050) give
// that work area. Rectangles that merely touch count as apart.
Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return a;  // a work area elsewhere says nothing of this screen
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

// Events are selected before the first read, so a change that falls between the two causes another
// read and is not missed.
X11Screens::X11Screens(X11Connection& connection) : conn_(connection) {
    const xcb_window_t root = conn_.root();
    if (conn_.extensions().randr) {
        xcb_randr_select_input(conn_.xcb(), root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        // The server assigns extension event numbers at run time, so each type is the first event
        // plus an offset. CRTC and output changes both arrive as XCB_RANDR_NOTIFY.
        const std::uint8_t first = conn_.extensions().randrFirstEvent;
        for (std::uint8_t type : {static_cast<std::uint8_t>(first + XCB_RANDR_SCREEN_CHANGE_NOTIFY),
                                  static_cast<std::uint8_t>(first + XCB_RANDR_NOTIFY)})
            subscriptions_.push_back(
                conn_.subscribe(type, XCB_NONE, [this](const xcb_generic_event_t&) { read(); }));
    }
    conn_.selectInput(root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    subscriptions_.push_back(
        conn_.subscribe(XCB_PROPERTY_NOTIFY, root, [this](const xcb_generic_event_t& e) {
            const auto atom = reinterpret_cast<const xcb_property_notify_event_t&>(e).atom;
            // _NET_WORKAREA holds one rectangle per desktop and the current desktop selects among
            // them, so either change can alter the visible frames. Other root properties are
            // passed over, as read() costs several round trips.
            if (atom == conn_.atom(X11Atom::_NET_WORKAREA) ||
                atom == conn_.atom(X11Atom::_NET_CURRENT_DESKTOP))
                read();
        }));
    conn_.flush();
    read();
}

// The handlers capture this, so they must be gone before the object is.
X11Screens::~X11Screens() {
    for (auto id : subscriptions_) conn_.unsubscribe(id);
}

// With a 1920 × 1080 first screen at the origin, a 1280 × 1024 screen at (1920, 0) becomes (1920,
// 56, 1280, 1024), as 1080 - 1024 = 56. A screen below the first gets a negative y.
Rect X11Screens::toSeam(const Rect& x, const Rect& first) {
    return Rect(x.minX() - first.minX(), first.maxY() - x.maxY(), x.width(), x.height());
}

// Each missing answer has its fallback: no monitors gives the root's size, no current desktop
// counts as desktop 0, and no work area leaves the visible frame equal to the whole screen.
void X11Screens::read() {
    xcb_connection_t* c = conn_.xcb();
    const xcb_window_t root = conn_.root();
    std::vector<Rect> frames;
    if (conn_.extensions().randr) {
        // Monitors (RandR 1.5) as the window manager lays out, primary first.
        auto monitors =
            conn_.reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c, root, 1));
        if (monitors) {
            std::vector<std::pair<bool, Rect>> found;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                if (m->width == 0 || m->height == 0) continue;
                Rect r(m->x, m->y, m->width, m->height);
                // Outputs mirroring one picture count once.
                if (std::none_of(found.begin(), found.end(), [&](auto& f) {
                        return f.second.origin.x == r.origin.x && f.second.origin.y == r.origin.y &&
                               f.second.size.width == r.size.width &&
                               f.second.size.height == r.size.height;
                    }))
                    found.emplace_back(m->primary != 0, r);
            }
            // A stable partition keeps the other monitors in the server's order behind the
            // primary. The first entry matters most, since all coordinates are converted relative
            // to it.
            std::stable_partition(found.begin(), found.end(), [](auto& f) { return f.first; });
            for (auto& f : found) frames.push_back(f.second);
        }
    }
    if (frames.empty()) {
        const xcb_screen_t& s = conn_.screen();
        frames.push_back(Rect(0, 0, s.width_in_pixels, s.height_in_pixels));
    }

    // The work area of the current desktop, in X coordinates.
    std::optional<Rect> work;
    auto desktop =
        conn_.reply(xcb_get_property_reply,
                    xcb_get_property(c, 0, root, conn_.atom(X11Atom::_NET_CURRENT_DESKTOP),
                                     XCB_ATOM_CARDINAL, 0, 1));
    std::uint32_t current = 0;
    if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) >= 4)
        current = *static_cast<std::uint32_t*>(xcb_get_property_value(desktop.get()));
    // The property offset counts 32-bit units, four per desktop, so desktop 2 starts at 8. The
    // bound keeps a wild property value from overflowing that product.
    if (current < 1024) {
        auto area = conn_.reply(xcb_get_property_reply,
                                xcb_get_property(c, 0, root, conn_.atom(X11Atom::_NET_WORKAREA),
                                                 XCB_ATOM_CARDINAL, current * 4, 4));
        if (area && area->format == 32 && xcb_get_property_value_length(area.get()) >= 16) {
            auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(area.get()));
            // Position words are cast to signed, since a work area may start left of or above the
            // origin. One without width or height is ignored.
            if (v[2] > 0 && v[3] > 0)
                work = Rect(static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]), v[2],
                            v[3]);
        }
    }

    xFrames_ = frames;
    screens_.clear();
    const double r = ratio_;
    auto points = [r](const Rect& p) {
        return Rect(p.minX() / r, p.minY() / r, p.width() / r, p.height() / r);
    };
    // The flip is done in pixels and the division comes after it: at ratio 2, (1920, 56, 1280,
    // 1024) ends as (960, 28, 640, 512).
    for (const Rect& f : frames) {
        const Rect visible = work ? intersection(f, *work) : f;
        screens_.push_back({points(toSeam(f, frames[0])), points(toSeam(visible, frames[0]))});
    }
}

// A ratio below 1, or NaN, counts as 1. An unchanged ratio returns before any round trip.
void X11Screens::setPixelRatio(double ratio) {
    const double r = ratio >= 1 ? ratio : 1;
    if (r == ratio_) return;
    ratio_ = r;
    read();
}

std::vector<Screen> X11Screens::screens() {
    return screens_;
}

// A step that gets no answer, or a point outside every screen, leads on to the next: the active
// window, the pointer, then the first screen. An 800 × 600 window at (1800, 100) has its centre at
// x = 2200, so it belongs to a second screen that starts at 1920.
std::optional<Screen> X11Screens::mainScreen() {
    if (screens_.empty()) return std::nullopt;
    if (screens_.size() == 1) return screens_[0];  // nothing to ask the server
    xcb_connection_t* c = conn_.xcb();
    const xcb_window_t root = conn_.root();
    auto screenAt = [&](double x, double y) -> std::optional<Screen> {
        for (std::size_t i = 0; i < xFrames_.size(); ++i)
            if (contains(xFrames_[i], x, y)) return screens_[i];
        return std::nullopt;
    };
    // The focused window's centre.
    auto active = conn_.reply(xcb_get_property_reply,
                              xcb_get_property(c, 0, root, conn_.atom(X11Atom::_NET_ACTIVE_WINDOW),
                                               XCB_ATOM_WINDOW, 0, 1));
    if (active && active->format == 32 && xcb_get_property_value_length(active.get()) >= 4) {
        const xcb_window_t w = *static_cast<xcb_window_t*>(xcb_get_property_value(active.get()));
        if (w != XCB_NONE) {
            // Both requests go out before either reply is awaited, which saves a round trip. The
            // translation is needed because geometry gives a position relative to the parent,
            // often the window manager's frame and not the root.
            auto asked = xcb_get_geometry(c, w);
            auto translated = xcb_translate_coordinates(c, w, root, 0, 0);
            auto geometry = conn_.reply(xcb_get_geometry_reply, asked);
            auto at = conn_.reply(xcb_translate_coordinates_reply, translated);
            if (geometry && at)
                if (auto s = screenAt(at->dst_x + geometry->width / 2.0,
                                      at->dst_y + geometry->height / 2.0))
                    return s;
        }
    }
    auto pointer = conn_.reply(xcb_query_pointer_reply, xcb_query_pointer(c, root));
    if (pointer)
        if (auto s = screenAt(pointer->root_x, pointer->root_y)) return s;
    return screens_[0];
}

}  // namespace pennik
