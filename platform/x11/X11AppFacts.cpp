/*
 * Turns a process id into a display name, a list of search names and an icon, by joining the
 * windows the client model holds with the desktop entry that matches their class or executable.
 * All three lookups go through one cache, filled on first use. A process without a window gets no
 * cache entry, so a later call tries again, and a cached entry keeps its names until it is
 * forgotten, even if the window's class changes.
 */
#include "platform/x11/X11AppFacts.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <algorithm>
#include <array>

namespace pennik {

namespace {

std::string executableOf(std::int32_t pid) {
    // Ids from kFirstSyntheticPid upwards are not looked up in /proc.
    if (pid <= 0 || pid >= X11Clients::kFirstSyntheticPid) return {};
    std::array<char, 4096> path{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = readlink(link.c_str(), path.data(), path.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so its result gives the length.
    return std::string(path.data(), static_cast<std::size_t>(n));
}

}  // namespace

X11AppFacts::X11AppFacts(X11ClientModel& model, DesktopEntries& entries, std::int32_t selfPid,
                         std::string selfName)
    : model_(model), entries_(entries), self_(selfPid), selfName_(std::move(selfName)) {}

int X11AppFacts::iconPixels(double ratio) {
    // Screens go up to 4× at most; a ratio nobody has is taken as 1×.
    if (!(ratio >= 1)) ratio = 1;
    // Rounded up, so the icon is not a fraction too small: a ratio of 1.25 gives 90 pixels, 1.5
    // gives 108, and anything above 4 gives 288.
    return static_cast<int>(std::ceil(kIconPoints * std::min(ratio, 4.0)));
}

const X11ClientModel::Client* X11AppFacts::sample(std::int32_t pid) const {
    const auto* windows = model_.windowsOf(pid);
    if (!windows || windows->empty()) return nullptr;
    // A listed window tells more than a panel of the same process.
    const X11ClientModel::Client* any = nullptr;
    for (xcb_window_t w : *windows)
        if (const auto* c = model_.find(w)) {
            if (c->listed()) return c;
            if (!any) any = c;
        }
    return any;
}

X11AppFacts::Facts* X11AppFacts::find(std::int32_t pid) {
    if (auto it = facts_.find(pid); it != facts_.end()) return &it->second;
    const X11ClientModel::Client* c = sample(pid);
    if (!c && pid != self_) return nullptr;  // nothing known yet: ask again later
    Facts f;
    const std::string executable = executableOf(pid);
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so an empty path gives an
    // empty program name instead of throwing.
    std::string program = executable.substr(executable.rfind('/') + 1);
    if (pid == self_) {
        f.name = selfName_;
    } else {
        // c is not null here: the check above lets a null pass only for this program's own id.
        auto entry = entries_.match(c->wmClass.className, c->wmClass.instance, executable);
        if (entry) {
            f.name = !entry->koreanName.empty() ? entry->koreanName : entry->name;
            f.iconName = entry->icon;
        }
        if (f.name.empty()) f.name = c->wmClass.className;
        if (f.name.empty()) f.name = c->wmClass.instance;
        if (f.name.empty()) f.name = program;
        auto add = [&f](const std::string& name) {
            if (!name.empty() && std::find(f.names.begin(), f.names.end(), name) == f.names.end())
                f.names.push_back(name);
        };
        add(f.name);
        if (entry)
            for (const std::string* n :
                 {&entry->koreanName, &entry->name, &entry->koreanGenericName, &entry->genericName})
                add(*n);
        add(c->wmClass.instance);
        add(c->wmClass.className);
        add(program);
    }
    // This program's own entry skips the list above, so its one name is put in here.
    if (f.names.empty() && !f.name.empty()) f.names.push_back(f.name);
    // The pointer stays good when the map grows, as unordered_map does not move its elements; only
    // erasing the entry ends it.
    return &facts_.emplace(pid, std::move(f)).first->second;
}

std::string X11AppFacts::name(std::int32_t pid) {
    Facts* f = find(pid);
    return f ? f->name : std::string();
}

std::vector<std::string> X11AppFacts::names(std::int32_t pid) {
    Facts* f = find(pid);
    return f ? f->names : std::vector<std::string>();
}

std::optional<Image> X11AppFacts::icon(std::int32_t pid) {
    Facts* f = find(pid);
    if (!f) return std::nullopt;
    if (!f->iconLooked) {
        // Set before the search, so a theme without the icon is searched only once.
        f->iconLooked = true;
        if (!f->iconName.empty()) f->icon = theme_.find(f->iconName, iconSize_);
    }
    if (f->icon) return f->icon;
    // A window's own, read when first asked for (and again after it changed).
    if (const X11ClientModel::Client* c = sample(pid)) return model_.icon(c->window, iconSize_);
    return std::nullopt;
}

}  // namespace pennik
