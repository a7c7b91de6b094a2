#include "switcher/Switcher.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/Recency.h"
#include "core/Search.h"
#include "platform/KeySource.h"

namespace pennik {

Switcher::Switcher(Platform& platform, const Prefs& prefs, AppLog& log, WindowStore& store,
                   Thumbnails& thumbnails, KeyTap& tap, Panel& panel)
    : grid({}, Size{0, 0}, 0, PanelModel::metrics()),
      platform_(platform),
      prefs_(prefs),
      log_(log),
      store_(store),
      thumbnails_(thumbnails),
      tap_(tap),
      panel_(panel) {}

Switcher::~Switcher() {
    if (showWork) showWork->cancel();
    if (guardTimer) guardTimer->cancel();
}

void Switcher::start() {
    tap_.onCommand = lifetime_.guard([this](const Command& command) { handle(command); });
    store_.onChange = lifetime_.guard([this] { storeChanged(); });
    store_.onFocus = lifetime_.guard([this](std::uint32_t id) { thumbnails_.noteFocus(id); });
    thumbnails_.onImage = lifetime_.guard([this](std::uint32_t id, const Image& image) {
        // Images for windows that are no longer listed are dropped.
        if (std::find(tiles.begin(), tiles.end(), id) != tiles.end()) panel_.setImage(id, image);
    });
}

void Switcher::handle(const Command& command) {
    if (const auto* o = command.as<Command::Open>()) {
        open(o->backward, o->sameApp, o->sticky);
        return;
    }
    if (!isOpen) return;
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Command::Backspace>) {
                if (!query.empty()) {
                    query.pop_back();  // letters are a-z only: one byte each
                    filter(std::nullopt);
                } else if (!c.repeated && !hasSearched) {
                    closeWindow(index);
                }
            } else if constexpr (std::is_same_v<C, Command::Type>) {
                query.push_back(c.c);
                hasSearched = true;
                show();
                filter(std::nullopt);
            } else if constexpr (std::is_same_v<C, Command::Number>) {
                if (!prefs_.isOn(Prefs::Switch::numbers) || c.n < 1 ||
                    c.n > static_cast<int>(shown.size()))
                    return;
                commit(c.n - 1);
            } else if constexpr (std::is_same_v<C, Command::Next>) {
                select(grid.step(index, +1));
                show();
            } else if constexpr (std::is_same_v<C, Command::Previous>) {
                select(grid.step(index, -1));
                show();
            } else if constexpr (std::is_same_v<C, Command::Left>) {
                show();
                select(grid.step(index, -1));
            } else if constexpr (std::is_same_v<C, Command::Right>) {
                show();
                select(grid.step(index, +1));
            } else if constexpr (std::is_same_v<C, Command::Up>) {
                show();
                select(grid.vertical(index, -1));
            } else if constexpr (std::is_same_v<C, Command::Down>) {
                show();
                select(grid.vertical(index, +1));
            } else if constexpr (std::is_same_v<C, Command::Pick> ||
                                 std::is_same_v<C, Command::Release>) {
                commit(index);
            } else if constexpr (std::is_same_v<C, Command::Cancel>) {
                dismiss();
            } else if constexpr (std::is_same_v<C, Command::Close>) {
                closeWindow(index);
            }
        },
        command.value);
}

void Switcher::open(bool backward, bool sameApp, bool stickyMode) {
    // Reopening closes the old list only: the tap's flag now belongs to this one.
    if (isOpen) dismiss();
    opening = tap_.openings();

    RunningApp front = platform_.workspace.frontmostApplication();
    const std::int32_t frontPid = front ? front->processIdentifier() : 0;
    onlyApp = std::nullopt;
    if (sameApp && front) onlyApp = frontPid;
    // One reading of the window list serves the show-desktop check, the snapshot and the
    // rescan's owner watch.
    WindowReadings readings = store_.readings();
    onDesktop = prefs_.isOn(Prefs::Switch::desktopAlone) && store_.isShowingDesktop(readings);

    WindowStore::Snapshot snap = store_.snapshot(onlyApp, onDesktop, readings);
    seenMerges_ = store_.merges();

    std::string first;
    for (std::size_t i = 0; i < snap.items.size() && i < 4; ++i) {
        if (i) first += ' ';
        first += std::to_string(snap.items[i].id) + "/" + std::to_string(snap.items[i].pid);
    }
    log_.notice("open desktop=%{bool}d front=%d first=%{public}s", onDesktop, frontPid, first);

    if (snap.items.empty()) {
        tap_.markClosed(opening);
        return;
    }

    isOpen = true;
    sticky = stickyMode;
    query.clear();
    hasSearched = false;
    all = std::move(snap.items);
    shown = all;
    index = Recency::firstPick(static_cast<int>(shown.size()), snap.frontIsListed, backward);

    screen = platform_.screens.mainScreen();
    if (!screen) {
        std::vector<Screen> screens = platform_.screens.screens();
        if (!screens.empty()) screen = screens.front();
    }
    layoutGrid();

    showWork = platform_.dispatch.after(sticky ? 0 : kShowDelay, lifetime_.guard([this] {
        showWork = nullptr;
        show();
    }));
    if (!sticky) watchForMissedRelease();
    store_.scanAll(readings);
}

void Switcher::select(int i) {
    index = i;
    panel_.select(i);
}

void Switcher::show() {
    if (!isOpen || panel_.isVisible()) return;
    if (showWork) {
        showWork->cancel();
        showWork = nullptr;
    }
    draw();
    panel_.present(lifetime_.guard([this] { dismiss(); }));
    std::vector<std::uint32_t> ids;
    for (const WindowItem& window : shown)
        if (!window.minimized) ids.push_back(window.id);
    thumbnails_.refresh(ids);
}

void Switcher::closeWindow(int i) {
    if (i < 0 || i >= static_cast<int>(shown.size())) return;
    show();
    // The window leaves the list when the store reports it gone.
    store_.close(shown[static_cast<std::size_t>(i)]);
}

void Switcher::filter(std::optional<std::uint32_t> keeping) {
    const int old = index;
    shown.clear();
    if (query.empty()) {
        shown = all;
    } else {
        appKeysNow_.clear();
        for (const WindowItem& window : all)
            if (Search::matches(query, appKeys(window.pid), titleKeys(window)))
                shown.push_back(window);
    }
    if (!keeping) {
        index = 0;
    } else {
        const int found = position(*keeping);
        const int last = std::max(0, static_cast<int>(shown.size()) - 1);
        index = found >= 0 ? found : std::min(old, last);
    }
    layoutGrid();
    if (panel_.isVisible()) draw();
}

void Switcher::commit(int i) {
    if (!isOpen) return;
    if (i < 0 || i >= static_cast<int>(shown.size())) {
        dismiss();
        return;
    }
    const WindowItem window = shown[static_cast<std::size_t>(i)];
    const bool alone = onDesktop;
    dismiss();
    if (alone)
        store_.openAlone(window);
    else
        store_.focus(window);
}

void Switcher::dismiss() {
    if (!isOpen) return;
    isOpen = false;
    if (showWork) showWork->cancel();
    showWork = nullptr;
    if (guardTimer) guardTimer->cancel();
    guardTimer = nullptr;
    panel_.hide();
    tiles.clear();
    // The list's copies go with it; the next opening takes a fresh snapshot anyway.
    std::vector<WindowItem>().swap(all);
    std::vector<WindowItem>().swap(shown);
    titleKeys_.clear();
    appKeys_.clear();
    appKeysNow_.clear();
    tap_.markClosed(opening);
}

void Switcher::storeChanged() {
    if (!isOpen) return;
    std::vector<WindowItem> fresh = store_.snapshot(onlyApp, onDesktop).items;
    std::unordered_map<std::uint32_t, std::size_t> freshAt;
    freshAt.reserve(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) freshAt.emplace(fresh[i].id, i);

    // An open list never reshuffles: known windows keep their places, new ones go last.
    std::vector<WindowItem> merged;
    merged.reserve(fresh.size());
    std::unordered_set<std::uint32_t> known;
    known.reserve(all.size());
    for (const WindowItem& window : all) {
        known.insert(window.id);
        auto found = freshAt.find(window.id);
        if (found != freshAt.end()) merged.push_back(fresh[found->second]);
    }
    const std::size_t kept = merged.size();
    for (const WindowItem& window : fresh)
        if (!known.count(window.id)) merged.push_back(window);
    // The store reports the merges of one turn together. New windows still go last in the
    // order the store learnt of them, as if each merge had been reported on its own: by the
    // merge that found them, then in recency order.
    const std::uint64_t since = seenMerges_ + 1;
    seenMerges_ = store_.merges();
    if (merged.size() - kept > 1)
        std::stable_sort(merged.begin() + static_cast<std::ptrdiff_t>(kept), merged.end(),
                         [&](const WindowItem& a, const WindowItem& b) {
                             return std::max(store_.arrival(a.id), since) <
                                    std::max(store_.arrival(b.id), since);
                         });

    bool unchanged = merged.size() == all.size();
    for (std::size_t i = 0; unchanged && i < merged.size(); ++i) {
        const WindowItem& a = merged[i];
        const WindowItem& b = all[i];
        unchanged =
            a.id == b.id && a.title == b.title && a.minimized == b.minimized && a.size == b.size;
    }
    all = std::move(merged);

    if (all.empty()) {
        dismiss();
        return;
    }
    if (unchanged) return;
    std::optional<std::uint32_t> keep;
    if (index >= 0 && index < static_cast<int>(shown.size()))
        keep = shown[static_cast<std::size_t>(index)].id;
    filter(keep);
}

void Switcher::watchForMissedRelease() {
    misses = 0;
    if (guardTimer) guardTimer->cancel();
    guardTimer =
        platform_.dispatch.repeating(kWatchInterval, kWatchTolerance, lifetime_.guard([this] {
            const std::uint64_t hold = prefs_.hold() == HoldKey::option ? kCGEventFlagMaskAlternate
                                                                        : kCGEventFlagMaskCommand;
            if (platform_.keys.flagsState() & hold) {
                misses = 0;
                return;
            }
            if (++misses < kMissLimit) return;
            tap_.markClosed(opening);
            commit(index);
        }));
}

void Switcher::layoutGrid() {
    if (!screen) return;
    grid = PanelModel::layout(shown, query, screen->visibleFrame);
}

void Switcher::draw() {
    if (!screen) return;
    WindowStore& store = store_;
    Thumbnails& thumbnails = thumbnails_;
    PanelModel model = PanelModel::make(
        shown, grid, index, query, screen->visibleFrame, prefs_.isOn(Prefs::Switch::numbers),
        [&store](std::int32_t pid) {
            return PanelModel::AppFacts{store.appName(pid), store.icon(pid), store.isHidden(pid)};
        },
        [&thumbnails](std::uint32_t id) { return thumbnails.images.get(id); });
    tiles.clear();
    for (PanelModel::Tile& tile : model.tiles) {
        const std::uint32_t id = tile.id;
        tiles.push_back(id);
        tile.pick = lifetime_.guard([this, id] { commit(position(id)); });
        tile.close = lifetime_.guard([this, id] {
            const int at = position(id);
            if (at >= 0) store_.close(shown[static_cast<std::size_t>(at)]);
        });
    }
    panel_.draw(model);
    select(index);
}

const Search::Keys& Switcher::titleKeys(const WindowItem& window) {
    auto [at, added] = titleKeys_.try_emplace(window.id);
    KeysOf& entry = at->second;
    if (added || entry.text != window.title) {
        entry.text = window.title;
        entry.keys = Search::keysOf(window.title);
    }
    return entry.keys;
}

const Search::Keys& Switcher::appKeys(std::int32_t pid) {
    // The name is asked for once per application and pass, not once per window.
    auto now = appKeysNow_.find(pid);
    if (now != appKeysNow_.end()) return *now->second;
    std::string name = store_.appName(pid);
    auto [at, added] = appKeys_.try_emplace(pid);
    KeysOf& entry = at->second;
    if (added || entry.text != name) {
        entry.keys = Search::keysOf(name);
        entry.text = std::move(name);
    }
    appKeysNow_.emplace(pid, &entry.keys);
    return entry.keys;
}

int Switcher::position(std::uint32_t id) const {
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace pennik
