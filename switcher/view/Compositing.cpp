/*
 * Asks the X server whether a compositing manager runs and whether it can blur behind windows, and
 * sets or deletes the blur request on a window. Both paths use the toolkit's own xcb connection
 * and share one cached atom for the blur property. The request carries the window's rounded shape
 * as a list of rectangles, which a purely arithmetic helper builds without touching X. The atom
 * caches are plain statics keyed by the connection pointer, with no locking.
 */
#include "switcher/view/Compositing.h"

#include "switcher/view/ToolkitX11.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pennik {

namespace {

// Replies are allocated with malloc and belong to the caller, so free() must release them; a null
// reply is simply not freed.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Sends the request without waiting, so that several can be under way before atom() collects the
// first reply. The 0 has the server create a name it does not know yet.
xcb_intern_atom_cookie_t intern(xcb_connection_t* c, const std::string& name) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
}

xcb_atom_t blurAtom(xcb_connection_t* c) {
    static xcb_connection_t* for_ = nullptr;
    static xcb_atom_t known = XCB_ATOM_NONE;
    if (for_ != c) {
        known = atom(c, intern(c, "_KDE_NET_WM_BLUR_BEHIND_REGION"));
        for_ = c;
    }
    return known;
}

}  // namespace

Compositing::State Compositing::read() {
    xcb_connection_t* c = ToolkitX11::connection();
    if (!c) return {};
    static xcb_connection_t* for_ = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE, supported = XCB_ATOM_NONE;
    if (for_ != c) {
        // Both names go out before either reply is awaited. Screen 0, for example, asks for
        // _NET_WM_CM_S0.
        const auto s = intern(c, "_NET_WM_CM_S" + std::to_string(ToolkitX11::screenNumber()));
        const auto n = intern(c, "_NET_SUPPORTED");
        selection = atom(c, s);
        supported = atom(c, n);
        blurAtom(c);
        for_ = c;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // All asked at once: one wait. The blur is offered in _NET_SUPPORTED, or, as kwin's
    // effect announces itself, by a property of that name on the root window.
    const xcb_atom_t blur = blurAtom(c);
    const auto ownerCookie = xcb_get_selection_owner(c, selection);
    const auto supportedCookie = xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    // A length of 0 fetches no data: the reply's type alone tells whether the property exists.
    const auto announcedCookie = xcb_get_property(c, 0, root, blur, XCB_ATOM_ANY, 0, 0);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, ownerCookie, nullptr), &std::free);
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(c, supportedCookie, nullptr),
                                         &std::free);
    Reply<xcb_get_property_reply_t> announced(xcb_get_property_reply(c, announcedCookie, nullptr),
                                              &std::free);
    State state;
    state.composited = owner && owner->owner != XCB_NONE;
    // All three replies have been collected by now, so leaving early abandons none on the
    // connection.
    if (!state.composited) return state;
    if (list && list->format == 32 && list->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
        // The length comes in bytes, and format 32 packs each atom into 4 of them.
        const int count = xcb_get_property_value_length(list.get()) / 4;
        state.blurBehind = std::find(atoms, atoms + count, blur) != atoms + count;
    }
    if (announced && announced->type != XCB_ATOM_NONE) state.blurBehind = true;
    return state;
}

void Compositing::askBlur(QWidget& window, bool blur, double radius) {
    xcb_connection_t* c = ToolkitX11::connection();
    if (!c) return;
    const xcb_atom_t property = blurAtom(c);
    if (property == XCB_ATOM_NONE) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!blur) {
        xcb_delete_property(c, id, property);
        // These requests have no reply to wait for, so without a flush they could sit in the
        // output buffer.
        xcb_flush(c);
        return;
    }
    const qreal ratio = window.devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::lround(window.width() * ratio)),
                       static_cast<int>(std::lround(window.height() * ratio)));
    std::vector<std::uint32_t> values;
    for (const QRect& r : roundedRegion(pixels, radius * ratio))
        for (int v : {r.x(), r.y(), r.width(), r.height()})
            values.push_back(static_cast<std::uint32_t>(v));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    xcb_flush(c);
}

std::vector<QRect> Compositing::roundedRegion(QSize pixels, double radius) {
    const int w = pixels.width(), h = pixels.height();
    if (w <= 0 || h <= 0) return {};
    // Half the shorter side is the limit, or the top and bottom corner rows would overlap: 100 by
    // 20 with radius 14 gives 10.
    const int r = std::clamp(static_cast<int>(std::ceil(radius)), 0, std::min(w, h) / 2);
    std::vector<QRect> out;
    // Rows of the corners, two pixels at a time, inset by the curve at the row's edge
    // nearer the corner so that no step reaches outside it.
    constexpr int kStep = 2;
    for (int y = 0; y < r; y += kStep) {
        const int rows = std::min(kStep, r - y);
        const double dy = r - y;  // from the curve's centre to the row's outer edge
        // With r = 14, row 0 has dy = 14, dx = 0 and inset 14; row 2 has dy = 12, dx about 7.2 and
        // inset 7.
        const double dx = std::sqrt(std::max(0.0, static_cast<double>(r) * r - dy * dy));
        const int inset = static_cast<int>(std::ceil(r - dx));
        if (w - 2 * inset <= 0) continue;
        out.emplace_back(inset, y, w - 2 * inset, rows);
        out.emplace_back(inset, h - y - rows, w - 2 * inset, rows);
    }
    if (h - 2 * r > 0) out.emplace_back(0, r, w, h - 2 * r);
    return out;
}

}  // namespace pennik
