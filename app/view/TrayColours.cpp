/*
 * Reads the tray's wanted foreground colour from the X server. The overload without arguments
 * finds the window owning the tray selection, fetches its colour property and hands the values to
 * the other overload, which makes the colour. Any step that fails yields nothing.
 */
#include "app/view/TrayColours.h"

#include "switcher/view/ToolkitX11.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pennik {

namespace {

// xcb allocates replies with malloc, so they are released with free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

std::optional<QColor> TrayColours::foreground(std::span<const std::uint32_t> property) {
    if (property.size() < 3) return std::nullopt;
    // Larger values are clamped, because a plain cast would wrap 0x10000 to 0 and turn a full
    // channel dark.
    auto channel = [](std::uint32_t v) {
        return static_cast<quint16>(std::min<std::uint32_t>(v, 0xFFFF));
    };
    return QColor::fromRgba64(channel(property[0]), channel(property[1]), channel(property[2]));
}

std::optional<QColor> TrayColours::foreground() {
    xcb_connection_t* c = ToolkitX11::connection();
    if (!c) return std::nullopt;
    // Interned once per connection (made if missing: a tray may come later).
    static xcb_connection_t* for_ = nullptr;
    static xcb_atom_t selection = XCB_ATOM_NONE, colours = XCB_ATOM_NONE;
    if (for_ != c) {
        selection =
            ToolkitX11::atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(ToolkitX11::screenNumber()));
        colours = ToolkitX11::atom(c, "_NET_SYSTEM_TRAY_COLORS");
        for_ = c;
    }
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE) return std::nullopt;
    // The owner is asked for at each call, as the tray can go or be replaced while the atoms stay
    // valid.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_NONE) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, owner->owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    // An absent property comes back as a reply with format 0, so it ends here too.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: twelve cardinals give 48, so a count of 12.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()) / 4);
    return foreground(std::span<const std::uint32_t>(values, count));
}

}  // namespace pennik
