/*
 * Works out an application's names and icon on first request and caches them by application
 * number. name(), names() and icon() go through find(), which fills the names from the desktop
 * entry, the app id or the window title. The icon waits until it is asked for, and is looked up
 * again after the pixel size changes.
 */
#include "platform/wayland/WaylandAppFacts.h"

#include <algorithm>
#include <cmath>

namespace pennik {

WaylandAppFacts::WaylandAppFacts(const WaylandToplevels& toplevels, DesktopEntries& entries,
                                 IconTheme theme)
    : toplevels_(toplevels), entries_(entries), theme_(std::move(theme)) {}

// The negated comparison also catches NaN, which would otherwise reach the cast to int.
void WaylandAppFacts::setPixelRatio(double ratio) {
    // Screens go up to 4× at most; a ratio nobody has is taken as 1×.
    if (!(ratio >= 1)) ratio = 1;
    // Rounded up so that an icon is not smaller than its tile: 1.5 gives 108 pixels, and anything
    // from 4 upwards gives 288.
    const int size = static_cast<int>(std::ceil(kIconPoints * std::min(ratio, 4.0)));
    if (size == iconSize_) return;
    iconSize_ = size;
    // Names do not depend on the size, so only the icons are dropped; each is looked up again when
    // next requested.
    for (auto& [app, f] : facts_) {
        f.iconLooked = false;
        f.icon.reset();
    }
}

// The pointer stays good until forget() erases the entry, as an unordered_map does not move its
// elements when it grows. Unknown applications are not cached, so a later call can still find
// them.
WaylandAppFacts::Facts* WaylandAppFacts::find(std::int32_t app) {
    if (auto it = facts_.find(app); it != facts_.end()) return &it->second;
    const std::optional<std::string> appId = toplevels_.appIdOf(app);
    if (!appId) return nullptr;  // not one of the applications known now
    Facts f;
    auto add = [&f](const std::string& name) {
        if (!name.empty() && std::find(f.names.begin(), f.names.end(), name) == f.names.end())
            f.names.push_back(name);
    };
    if (appId->empty()) {
        // An application of one toplevel, without an app id: known by its window's title.
        if (const auto* windows = toplevels_.ofApp(app); windows && !windows->empty())
            if (const auto* t = toplevels_.find(*windows->begin())) f.name = t->now.title;
        // An empty title is skipped by add(), leaving the list of names empty.
        add(f.name);
        return &facts_.emplace(app, std::move(f)).first->second;
    }
    auto entry = entries_.match(*appId, *appId, *appId);
    if (entry) {
        f.name = !entry->koreanName.empty() ? entry->koreanName : entry->name;
        f.iconName = entry->icon;
    }
    if (f.name.empty()) f.name = *appId;
    if (f.iconName.empty()) f.iconName = *appId;
    // Added first because the tile's name leads the list; the names after it may repeat it and are
    // then dropped.
    add(f.name);
    if (entry)
        for (const std::string* n :
             {&entry->koreanName, &entry->name, &entry->koreanGenericName, &entry->genericName})
            add(*n);
    add(*appId);
    // "org.gnome.Nautilus" is also found as "nautilus".
    if (auto dot = appId->rfind('.'); dot != std::string::npos) add(appId->substr(dot + 1));
    return &facts_.emplace(app, std::move(f)).first->second;
}

std::string WaylandAppFacts::name(std::int32_t app) {
    Facts* f = find(app);
    return f ? f->name : std::string();
}

std::vector<std::string> WaylandAppFacts::names(std::int32_t app) {
    Facts* f = find(app);
    return f ? f->names : std::vector<std::string>();
}

std::optional<Image> WaylandAppFacts::icon(std::int32_t app) {
    Facts* f = find(app);
    if (!f) return std::nullopt;
    if (!f->iconLooked) {
        // Set before the search, so a missing icon is not searched for again on every call.
        f->iconLooked = true;
        if (!f->iconName.empty()) f->icon = theme_.find(f->iconName, iconSize_);
    }
    return f->icon;
}

}  // namespace pennik
