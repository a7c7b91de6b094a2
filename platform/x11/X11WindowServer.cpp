/*
 * Answers window list and display queries in the Mac's terms from what X reports. copyWindowInfo()
 * reads the clients afresh on each call, sorts them by layerOf(), filters them by the options and
 * writes one entry for each that remains. displays() asks the server for the monitors and stores
 * the result in displays_, which displayBounds() then uses without another request; the mutex
 * guards that stored list.
 */
#include "platform/x11/X11WindowServer.h"

#include <xcb/randr.h>

#include <algorithm>

namespace pennik {

X11WindowServer::X11WindowServer(X11Clients& clients) : clients_(clients) {}

// A higher number is nearer the front. The same value sorts the list and is written as the
// window's layer, so changing one changes both. The last return covers a value outside the enum.
std::int64_t X11WindowServer::layerOf(X11WindowType type) {
    switch (type) {
        case X11WindowType::normal:
        case X11WindowType::dialog:
        case X11WindowType::splash:
            return 0;
        case X11WindowType::utility:
        case X11WindowType::toolbar:
            return 3;
        case X11WindowType::dock:
            return 20;
        case X11WindowType::notification:
            return 25;
        case X11WindowType::menu:
            return 101;
        case X11WindowType::tooltip:
            return 200;
        case X11WindowType::dnd:
            return 500;
        case X11WindowType::desktop:
            return kDesktopLayer;
    }
    return 0;
}

std::vector<Rect> X11WindowServer::displays() {
    X11Connection& conn = clients_.connection();
    std::vector<Rect> out;
    if (conn.extensions().randr) {
        auto r = conn.reply(xcb_randr_get_monitors_reply,
                            xcb_randr_get_monitors(conn.xcb(), conn.root(), 1));
        if (r) {
            // Monitor records vary in length, as each is followed by its outputs, so only the
            // iterator can step through them.
            auto it = xcb_randr_get_monitors_monitors_iterator(r.get());
            for (; it.rem; xcb_randr_monitor_info_next(&it))
                if (it.data->width > 0 && it.data->height > 0)
                    out.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
        }
    }
    // The result therefore has at least one rectangle, which copyWindowInfo() needs when it takes
    // front().
    if (out.empty())
        out.emplace_back(0, 0, conn.screen().width_in_pixels, conn.screen().height_in_pixels);
    std::lock_guard lock(mutex_);
    displays_ = out;
    return out;
}

// An id is the position in displays() plus one: two monitors give 1 and 2, or just 1 when max is
// 1.
std::vector<CGDirectDisplayID> X11WindowServer::activeDisplayList(std::uint32_t max) {
    std::vector<CGDirectDisplayID> ids;
    const auto rects = displays();
    for (std::size_t i = 0; i < rects.size() && ids.size() < max; ++i)
        ids.push_back(static_cast<CGDirectDisplayID>(i + 1));
    return ids;
}

Rect X11WindowServer::displayBounds(CGDirectDisplayID display) {
    std::vector<Rect> rects;
    {
        std::lock_guard lock(mutex_);
        rects = displays_;
    }
    // The lock is released by now, because displays() takes the same mutex. Display 2 is rects[1];
    // 0 or a number past the end gives an empty rectangle.
    if (rects.empty()) rects = displays();
    if (display == 0 || display > rects.size()) return Rect();
    return rects[display - 1];
}

// Nothing is returned when the clients can't be read, which a caller can tell from a list without
// entries.
std::optional<WindowInfo> X11WindowServer::copyWindowInfo(std::uint32_t options,
                                                          std::uint32_t /*relativeToWindow*/) {
    X11RootState state;
    auto read = clients_.frontToBack(&state);
    if (!read) return std::nullopt;
    std::vector<X11Client> clients = std::move(*read);
    const bool onScreenOnly = options & kCGWindowListOptionOnScreenOnly;
    const bool noDesktop = options & kCGWindowListExcludeDesktopElements;

    std::vector<Rect> screens;
    double right = 0, left = 0;
    // The outer edges of all displays together, needed only to place windows that show-desktop put
    // away.
    if (state.showingDesktop) {
        screens = displays();
        left = screens.front().minX();
        right = screens.front().maxX();
        for (const Rect& s : screens) {
            left = std::min(left, s.minX());
            right = std::max(right, s.maxX());
        }
    }

    // Front to back: higher layers above lower ones, stacking order within a layer.
    std::stable_sort(clients.begin(), clients.end(), [](const X11Client& a, const X11Client& b) {
        return layerOf(a.type) > layerOf(b.type);
    });

    WindowInfo out;
    // One entry more than the clients, for the show-desktop mark; a client's entry sets at most
    // eight fields.
    out.reserve(clients.size() + 1, 8);
    if (state.showingDesktop) {
        out.beginEntry();
        out.setInteger(kCGWindowNumber, kShowDesktopWindow);
        out.setInteger(kCGWindowOwnerPID, kDockPid);
        out.setText(kCGWindowOwnerName, "Dock");
        out.setInteger(kCGWindowLayer, 18);
        out.setNumber(kCGWindowAlpha, 1.0);
        out.setRect(kCGWindowBounds, screens.front());
    }
    for (const X11Client& c : clients) {
        const std::int64_t layer = layerOf(c.type);
        if (noDesktop && layer == kDesktopLayer) continue;
        const bool here = X11Clients::onDesktop(c, state.currentDesktop);
        // Put away by show-desktop: unmapped, not minimised, on this desktop.
        const bool putAway = state.showingDesktop && !c.viewable && !c.hidden && here &&
                             layer != kDesktopLayer && layer != 20;
        // Put-away windows count as on screen although they are unmapped, so they stay in an
        // on-screen-only list.
        const bool onScreen = (c.viewable && !c.hidden && here) || putAway;
        if (onScreenOnly && !onScreen) continue;
        Rect bounds = c.frame;
        // Keeps each window's distance from the left edge, but beyond the right one. With displays
        // spanning 0 to 3840, a window at x 100 lands at 3950, and one at -50 is held to 3850.
        if (putAway) bounds.origin.x = right + 10 + std::max(0.0, c.frame.minX() - left);
        out.beginEntry();
        out.setInteger(kCGWindowNumber, c.window);
        out.setInteger(kCGWindowOwnerPID, c.pid);
        const std::string& owner =
            c.wmClass.className.empty() ? c.wmClass.instance : c.wmClass.className;
        // A window with neither class nor instance gets no owner name at all, while the title
        // below is set even when empty.
        if (!owner.empty()) out.setText(kCGWindowOwnerName, owner);
        out.setInteger(kCGWindowLayer, layer);
        out.setNumber(kCGWindowAlpha, c.alpha);
        out.setRect(kCGWindowBounds, bounds);
        out.setText(kCGWindowName, c.title);
        // The key is present only when true; other windows lack it rather than carrying false.
        if (onScreen) out.setBool("kCGWindowIsOnscreen", true);
    }
    return out;
}

}  // namespace pennik
