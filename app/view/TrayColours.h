#pragma once

#include <QColor>
#include <cstdint>
#include <optional>
#include <span>

namespace pennik {

// The colours the system tray asks its icons to draw in: _NET_SYSTEM_TRAY_COLORS on the
// window that owns _NET_SYSTEM_TRAY_S<screen>. A dark bar says "white", and a mark drawn in
// the toolkit's black text colour would be a black square there.
class TrayColours {
  public:
    // The foreground the tray asks for; nothing without an X11 tray or a colour of its own.
    static std::optional<QColor> foreground();
    // The property's cardinals (foreground, error, warning, success; red, green, blue each,
    // 16 bits): the foreground, or nothing when the property is short.
    static std::optional<QColor> foreground(std::span<const std::uint32_t> property);
};

}  // namespace pennik
