/*
 * Reads the window server's lists, reduces them to usable entries and, when shares_ is set, keeps
 * each answer for later calls. usable() does the filtering for both the on-screen list and the
 * list of all desktops. readAll() stands before allDesktops() and allDesktopsOf(), and a new
 * reading there discards what was derived from the old one. Without shares_ each query asks the
 * system again, which also overwrites what an earlier returned reference points to.
 */
#include "windows/WindowReadings.h"

#include <limits>
#include <string_view>

namespace pennik {

WindowReadings::WindowReadings(WindowServer& server, SystemCalls& calls, ScreenCapture& capture,
                               bool shares)
    : server_(server), calls_(calls), capture_(capture), shares_(shares) {}

namespace {

// As views, so that comparing a key does not measure the constant first.
constexpr std::string_view layerKey = kCGWindowLayer, alphaKey = kCGWindowAlpha,
                           numberKey = kCGWindowNumber, ownerKey = kCGWindowOwnerPID,
                           boundsKey = kCGWindowBounds, nameKey = kCGWindowName;

}  // namespace

std::vector<WindowReadings::Entry> WindowReadings::usable(const std::optional<WindowInfo>& entries,
                                                          std::optional<std::int32_t> onlyPid) {
    std::vector<Entry> result;
    // A list the server did not give reads as no windows, so callers cannot tell the two apart.
    if (!entries) return result;
    result.reserve(entries->size());
    for (std::size_t e = 0; e < entries->size(); ++e) {
        const WindowInfo::Entry entry = (*entries)[e];
        // Another process's entry is passed over before its other fields are read.
        if (onlyPid) {
            auto owner = entry.find(ownerKey);
            // An owner that is missing or not readable as an integer fails this comparison too.
            if (!owner || owner->asInteger() != std::optional<std::int64_t>(*onlyPid)) continue;
        }
        // One pass over the keys instead of a search for each.
        std::optional<WindowInfo::Field> layer, alpha, number, owner, bounds, name;
        for (std::size_t f = 0; f < entry.size(); ++f) {
            const WindowInfo::Field field = entry.field(f);
            const std::string_view k = field.key();
            if (k == layerKey)
                layer = field;
            else if (k == alphaKey)
                alpha = field;
            else if (k == numberKey)
                number = field;
            else if (k == ownerKey)
                owner = field;
            else if (k == boundsKey)
                bounds = field;
            else if (k == nameKey)
                name = field;
        }
        if (!layer) continue;
        auto layerNumber = layer->asInteger();
        if (!layerNumber || *layerNumber != 0) continue;
        // Only a readable alpha can rule a window out: 0.01 is dropped and 0.02 kept, and a
        // missing alpha passes. The negated test also drops NaN.
        if (alpha)
            if (auto a = alpha->asDouble(); a && !(*a > 0.01)) continue;
        if (!number || !owner || !bounds) continue;
        auto id = number->asInteger();
        auto pid = owner->asInteger();
        // The range is checked before the narrowing cast below, where 4294967296 would otherwise
        // turn into window 0.
        if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) continue;
        if (!pid || *pid < std::numeric_limits<std::int32_t>::min() ||
            *pid > std::numeric_limits<std::int32_t>::max())
            continue;
        if (onlyPid && *pid != *onlyPid) continue;
        auto rect = bounds->asRect();
        if (!rect) continue;
        result.push_back(Entry{static_cast<std::uint32_t>(*id), static_cast<std::int32_t>(*pid),
                               rect->size, name ? name->asString() : std::nullopt, rect->origin});
    }
    return result;
}

const std::optional<WindowInfo>& WindowReadings::onScreenEntries() {
    // The outer optional says whether a reading was made and the inner one whether it gave a list,
    // so with sharing on a failed reading is kept and not repeated.
    if (!rawOnScreen_ || !shares_)
        rawOnScreen_ = server_.copyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    return *rawOnScreen_;
}

const std::vector<WindowReadings::Entry>& WindowReadings::onScreen() {
    if (onScreen_ && shares_) return *onScreen_;
    // A raw on-screen reading already at hand saves a second call to the server. It was taken
    // without excluding desktop elements, so here only the tests in usable() sort them out.
    if (shares_ && rawOnScreen_) {
        onScreen_ = usable(*rawOnScreen_);
    } else {
        rawListed_ = server_.copyWindowInfo(
            kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
        onScreen_ = usable(rawListed_);
    }
    return *onScreen_;
}

void WindowReadings::readAll() {
    // allRead_ is separate from rawAll_ because rawAll_ is also empty after a failed reading,
    // which counts as done while sharing.
    if (allRead_ && shares_) return;
    rawAll_ = server_.copyWindowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    allRead_ = true;
    all_.reset();
    allByPid_.clear();
    allGrouped_ = false;
}

const std::vector<WindowReadings::Entry>& WindowReadings::allDesktops() {
    readAll();
    if (!all_) all_ = usable(rawAll_);
    return *all_;
}

const std::vector<WindowReadings::Entry>& WindowReadings::allDesktopsOf(std::int32_t pid) {
    readAll();
    // Gives a lasting object to refer to when an application has no windows.
    static const std::vector<Entry> none;
    auto found = allByPid_.find(pid);
    if (found != allByPid_.end()) return found->second;
    // After grouping, a pid without an entry has no windows; before it, the pid may just not have
    // been looked up yet.
    if (allGrouped_) return none;
    if (allByPid_.empty()) {
        // A lone merge needs only its own application's windows.
        std::vector<Entry>& own = allByPid_[pid];
        if (all_) {
            for (const Entry& entry : *all_)
                if (entry.pid == pid) own.push_back(entry);
        } else {
            own = usable(rawAll_, pid);
        }
        return own;
    }
    // A second application in the same reading: group them all once.
    const std::vector<Entry>& all = allDesktops();
    // The first application's entries are already in the map and would be appended again, so two
    // windows would become four. Clearing also ends the reference handed out for that application,
    // so it must not be held across a call for another pid.
    allByPid_.clear();
    for (const Entry& entry : all) allByPid_[entry.pid].push_back(entry);
    allGrouped_ = true;
    found = allByPid_.find(pid);
    return found == allByPid_.end() ? none : found->second;
}

const std::set<std::uint64_t>& WindowReadings::currentSpaces() {
    if (!current_ || !shares_) current_ = calls_.currentSpaces();
    return *current_;
}

// While sharing, the permission is asked for once, so a change during this reading's life goes
// unseen.
bool WindowReadings::captureAccess() {
    if (!captureAccess_ || !shares_) captureAccess_ = capture_.preflightAccess();
    return *captureAccess_;
}

}  // namespace pennik
