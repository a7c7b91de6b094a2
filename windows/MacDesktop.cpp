/*
 * Puts the window store behind the switcher's Desktop interface, turning store items into plain
 * window records and picks back into store items. open() and list() take a snapshot from the
 * store, and listing() converts it and refills listed_. focus(), openAlone() and close() go
 * through item(), which looks in listed_ first. open() also leaves its reading of the window list
 * in opening_, where a rescan() in the same turn picks it up.
 */
#include "windows/MacDesktop.h"

#include <unordered_map>
#include <utility>

#include "core/ScreenOf.h"

namespace pennik {

// calls_ and store_ are built from the member platform_, not from the parameter, so platform_ has
// to stay declared ahead of both, and calls_ ahead of store_.
MacDesktop::MacDesktop(const MacPlatform& platform, const Prefs& prefs, AppLog& log,
                       ImageCache& images, WindowStore::ListReading reading)
    : platform_(platform),
      calls_(platform_.symbols, log),
      store_(platform_, prefs, log, calls_, images, reading) {
    // The forwarders look at this object's handlers when they fire, so a handler may be set after
    // construction and an unset one is passed over.
    store_.onChange = [this] {
        if (onChange) onChange();
    };
    store_.onFocus = [this](std::uint32_t id) {
        if (onFocus) onFocus(id);
    };
    store_.showSettingsWindow = [this] {
        if (showSettingsWindow) showSettingsWindow();
    };
}

DesktopWindow MacDesktop::listed(const WindowItem& item) {
    return DesktopWindow{item.id, item.pid, item.title, item.size, item.minimized};
}

void MacDesktop::start() {
    store_.start();
}

Desktop::Listing MacDesktop::listing(WindowStore::Snapshot snapshot) {
    Listing result;
    result.frontIsListed = snapshot.frontIsListed;
    result.windows.reserve(snapshot.items.size());
    listed_.clear();
    listed_.reserve(snapshot.items.size());
    for (WindowItem& item : snapshot.items) {
        // The record is copied out before the item is moved into listed_; the other way round it
        // would get a moved-from title.
        result.windows.push_back(listed(item));
        const std::uint32_t id = item.id;
        listed_.insert_or_assign(id, std::move(item));
    }
    return result;
}

Desktop::Opened MacDesktop::open(const Request& request) {
    Opened opened;
    if (RunningApp front = platform_.workspace.frontmostApplication())
        opened.frontApp = front->processIdentifier();
    // One reading of the window list serves the show-desktop check, the snapshot and the
    // rescan's owner watch.
    opening_.emplace(store_.readings());
    // With no frontmost application there is nothing to narrow to, so the list covers all
    // applications even when frontAppOnly is set.
    opened.filter.onlyApp = request.frontAppOnly && opened.frontApp
                                ? std::optional<std::int32_t>(opened.frontApp)
                                : std::nullopt;
    opened.filter.onDesktop = request.aloneWhenShown && store_.isShowingDesktop(*opening_);
    opened.filter.allDesktops = request.allDesktops;
    opened.filter.minimized = request.minimized;
    opened.filter.screen = request.screen;
    opened.listing =
        listing(store_.snapshot(opened.filter.onlyApp, opened.filter.onDesktop, *opening_));
    if (opened.filter.screen) keepOnScreen(opened.listing, *opened.filter.screen, *opening_);
    // The reading is this turn's only.
    platform_.dispatch.async(lifetime_.guard([this] { opening_.reset(); }));
    return opened;
}

Desktop::Listing MacDesktop::list(const Filter& filter) {
    Listing out = listing(store_.snapshot(filter.onlyApp, filter.onDesktop));
    if (filter.screen) {
        WindowReadings readings = store_.readings();
        keepOnScreen(out, *filter.screen, readings);
    }
    return out;
}

void MacDesktop::keepOnScreen(Listing& listing, const OneScreen& screen, WindowReadings& readings) {
    if (screen.screens.empty()) return;
    // The window list's frames are top-down from the first screen's top; the screens' are
    // bottom-up from its bottom.
    const double top = screen.screens.front().maxY();
    // The flip turns a top edge into a bottom edge: with the first screen's top at 900, a window
    // at y 100 and 300 high gets y 900 - 100 - 300 = 500.
    std::unordered_map<std::uint32_t, Rect> frames;
    for (const WindowReadings::Entry& e : readings.allDesktops())
        frames.emplace(
            e.id, Rect(e.origin.x, top - e.origin.y - e.size.height, e.size.width, e.size.height));
    // Remembered before the filter runs, with 0 for none. If windows 7 and 3 are listed and 7, the
    // front one, is on another screen, 3 moves up to first place but must not pass for the front
    // window.
    const std::uint32_t front =
        listing.frontIsListed && !listing.windows.empty() ? listing.windows.front().id : 0;
    std::erase_if(listing.windows, [&](const DesktopWindow& w) {
        auto found = frames.find(w.id);
        return found != frames.end() &&
               ScreenOf::index(found->second, screen.screens) != screen.index;
    });
    listing.frontIsListed =
        front && !listing.windows.empty() && listing.windows.front().id == front;
}

void MacDesktop::rescan() {
    // The opening's reading serves one rescan and is then dropped, so a second rescan in the same
    // turn does not reuse it.
    if (opening_) {
        store_.scanAll(*opening_);
        opening_.reset();
        return;
    }
    store_.scanAll();
}

void MacDesktop::rescanOwn() {
    store_.scan(platform_.process.processIdentifier());
}

std::optional<DesktopWindow> MacDesktop::window(std::uint32_t id) const {
    const WindowItem* item = store_.item(id);
    if (!item) return std::nullopt;
    return listed(*item);
}

WindowItem MacDesktop::item(const DesktopWindow& window) const {
    auto found = listed_.find(window.id);
    if (found != listed_.end()) return found->second;
    if (const WindowItem* known = store_.item(window.id)) return *known;
    // Neither the latest list nor the store knows the window, so the item is rebuilt from the
    // record alone and its element stays absent.
    WindowItem item;
    item.id = window.id;
    item.pid = window.pid;
    item.title = window.title;
    item.size = window.size;
    item.minimized = window.minimized;
    return item;
}

void MacDesktop::focus(const DesktopWindow& window) {
    store_.focus(item(window));
}

void MacDesktop::openAlone(const DesktopWindow& window) {
    store_.openAlone(item(window));
}

void MacDesktop::close(const DesktopWindow& window) {
    store_.close(item(window));
}

void MacDesktop::hide(std::int32_t pid) {
    store_.hide(store_.running(pid));
}

}  // namespace pennik
