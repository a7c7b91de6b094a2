#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Image.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/IconTheme.h"
#include "platform/wayland/WaylandToplevels.h"

namespace pennik {

// An application's name and icon for its tiles, by its app id (the number WaylandToplevels
// gives it stands for one), found once and kept while it has a window. The name: the
// .desktop entry whose StartupWMClass or id matches the app id, its Name[ko] first, then its
// Name, then the app id itself; a toplevel without an app id goes by its title. The icon:
// that entry's icon in the theme, else an icon named after the app id; the protocol carries
// no pixels. The search knows the application by all of these names (and the entry's
// GenericName). Main thread.
class WaylandAppFacts {
  public:
    WaylandAppFacts(const WaylandToplevels& toplevels, DesktopEntries& entries,
                    IconTheme theme = IconTheme());

    // The largest a tile draws an icon, in points (as on X11).
    static constexpr int kIconPoints = 72;
    void setPixelRatio(double ratio);

    std::string name(std::int32_t app);
    // Every name, the tile's first, each once.
    std::vector<std::string> names(std::int32_t app);
    std::optional<Image> icon(std::int32_t app);
    // The application has no window left.
    void forget(std::int32_t app) { facts_.erase(app); }

  private:
    struct Facts {
        std::string name;
        std::vector<std::string> names;
        std::string iconName;  // the entry's, else the app id
        bool iconLooked = false;
        std::optional<Image> icon;
    };
    Facts* find(std::int32_t app);

    const WaylandToplevels& toplevels_;
    DesktopEntries& entries_;
    IconTheme theme_;
    int iconSize_ = kIconPoints;
    std::unordered_map<std::int32_t, Facts> facts_;
};

}  // namespace pennik
