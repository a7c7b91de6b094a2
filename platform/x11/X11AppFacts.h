#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Image.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/IconTheme.h"
#include "platform/x11/X11ClientModel.h"

namespace pennik {

// An application's name and icon for its tiles, found once per process and
// kept until its last window goes. The name: the matching .desktop entry's
// Name[ko], then its Name, then WM_CLASS, then the executable's name. The
// icon: that entry's icon in the theme, else a window's _NET_WM_ICON.
// The search knows it by all of these names at once (and the entry's
// GenericName), so 터미널 is found by "term" and a program without an entry
// by its class or its executable. Main thread.
class X11AppFacts {
  public:
    X11AppFacts(X11ClientModel& model, DesktopEntries& entries, std::int32_t selfPid,
                std::string selfName);

    // The largest a tile draws an icon, in points: a 2× screen wants twice the pixels, or the
    // icon is enlarged and blurs.
    static constexpr int kIconPoints = 72;
    // The icon's side in pixels at a device pixel ratio.
    static int iconPixels(double ratio);
    void setPixelRatio(double ratio) { iconSize_ = iconPixels(ratio); }
    int iconSize() const { return iconSize_; }

    std::string name(std::int32_t pid);
    // Every name, the tile's first, each once.
    std::vector<std::string> names(std::int32_t pid);
    std::optional<Image> icon(std::int32_t pid);
    // The process has no window left.
    void forget(std::int32_t pid) { facts_.erase(pid); }

  private:
    struct Facts {
        std::string name;
        std::vector<std::string> names;
        std::string iconName;  // the entry's; empty when none
        bool iconLooked = false;
        std::optional<Image> icon;
    };
    Facts* find(std::int32_t pid);
    const X11ClientModel::Client* sample(std::int32_t pid) const;

    X11ClientModel& model_;
    DesktopEntries& entries_;
    IconTheme theme_;
    const std::int32_t self_;
    const std::string selfName_;
    int iconSize_ = kIconPoints;
    std::unordered_map<std::int32_t, Facts> facts_;
};

}  // namespace pennik
