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
#include "platform/MouseMonitor.h"

namespace pennik {

Switcher::Switcher(Platform& platform, const Prefs& prefs, AppLog& log, Desktop& desktop,
                   Thumbnails& thumbnails, KeyTap& tap, Panel& panel)
    : grid_({}, Size{0, 0}, 0, PanelModel::metrics()),
      platform_(platform),
      prefs_(prefs),
      log_(log),
      desktop_(desktop),
      thumbnails_(thumbnails),
      tap_(tap),
      panel_(panel) {}

Switcher::~Switcher() {
    if (showWork_) showWork_->cancel();
    if (guardTimer_) guardTimer_->cancel();
    if (outside_) outside_->cancel();
}

void Switcher::start() {
    tap_.onCommand = lifetime_.guard([this](const Command& command) { handle(command); });
    desktop_.onChange = lifetime_.guard([this] { desktopChanged(); });
    platform_.screens.onChange = lifetime_.guard([this] { screensChanged(); });
    desktop_.onFocus = lifetime_.guard([this](std::uint32_t id) { thumbnails_.noteFocus(id); });
    thumbnails_.onImage = lifetime_.guard([this](std::uint32_t id, const Image& image) {
        // Images for windows that are no longer listed are dropped.
        if (std::find(tiles_.begin(), tiles_.end(), id) != tiles_.end()) panel_.setImage(id, image);
    });
}

void Switcher::handle(const Command& command) {
    if (const auto* o = command.as<Command::Open>()) {
        open(o->backward, o->sameApp, o->sticky);
        publishPick();
        return;
    }
    if (!isOpen_) return;
    handleOpen(command);
    // After every command, so the tap knows the pick is up to date with its keys.
    publishPick();
}

void Switcher::publishPick() {
    std::function<void()> ahead;
    // Opening a window alone over the shown desktop takes several steps: the main thread's.
    if (isOpen_ && !onDesktop_ && index_ >= 0 && index_ < static_cast<int>(shown_.size()))
        ahead = desktop_.focusAhead(shown_[static_cast<std::size_t>(index_)]);
    tap_.setPickAhead(opening_, std::move(ahead));
}

void Switcher::handleOpen(const Command& command) {
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Command::Backspace>) {
                if (!query_.empty()) {
                    query_.erase();
                    filter(std::nullopt);
                } else if (!c.repeated && !hasSearched_) {
                    closeWindow(index_);
                }
            } else if constexpr (std::is_same_v<C, Command::Type>) {
                if (!query_.type(c.c, c.character)) return;
                hasSearched_ = true;
                show();
                filter(std::nullopt);
            } else if constexpr (std::is_same_v<C, Command::Number>) {
                if (!prefs_.isOn(Prefs::Switch::numbers) || c.n < 1 ||
                    c.n > static_cast<int>(shown_.size()))
                    return;
                commit(c.n - 1);
            } else if constexpr (std::is_same_v<C, Command::Next>) {
                select(grid_.step(index_, +1));
                show();
            } else if constexpr (std::is_same_v<C, Command::Previous>) {
                select(grid_.step(index_, -1));
                show();
            } else if constexpr (std::is_same_v<C, Command::Left>) {
                show();
                select(grid_.step(index_, -1));
            } else if constexpr (std::is_same_v<C, Command::Right>) {
                show();
                select(grid_.step(index_, +1));
            } else if constexpr (std::is_same_v<C, Command::Up>) {
                show();
                select(grid_.vertical(index_, -1));
            } else if constexpr (std::is_same_v<C, Command::Down>) {
                show();
                select(grid_.vertical(index_, +1));
            } else if constexpr (std::is_same_v<C, Command::Pick> ||
                                 std::is_same_v<C, Command::Release>) {
                commit(index_);
            } else if constexpr (std::is_same_v<C, Command::Cancel>) {
                dismiss();
            } else if constexpr (std::is_same_v<C, Command::Close>) {
                closeWindow(index_);
            }
        },
        command.value);
}

void Switcher::open(bool backward, bool sameApp, bool stickyMode) {
    // Reopening closes the old list only: the tap's flag now belongs to this one.
    if (isOpen_) dismiss();
    opening_ = tap_.openings();

    // The screen the panel opens on is known before the list: it may choose the windows.
    std::vector<Screen> screens = platform_.screens.screens();
    screen_ = platform_.screens.mainScreen();
    if (!screen_ && !screens.empty()) screen_ = screens.front();
    Desktop::Opened opened =
        desktop_.open({.frontAppOnly = sameApp,
                       .aloneWhenShown = prefs_.isOn(Prefs::Switch::desktopAlone),
                       .allDesktops = prefs_.isOn(Prefs::Switch::allDesktops),
                       .minimized = prefs_.isOn(Prefs::Switch::minimized),
                       .screen = oneScreen(screens)});
    filter_ = opened.filter;
    onlyApp_ = filter_.onlyApp;
    onDesktop_ = filter_.onDesktop;
    const Desktop::Listing& snap = opened.listing;
    seenReports_ = desktop_.reports();

    std::string first;
    for (std::size_t i = 0; i < snap.windows.size() && i < 4; ++i) {
        if (i) first += ' ';
        first += std::to_string(snap.windows[i].id) + "/" + std::to_string(snap.windows[i].pid);
    }
    log_.notice("open desktop=%{bool}d front=%d first=%{public}s", onDesktop_, opened.frontApp,
                first);

    if (snap.windows.empty()) {
        tap_.markClosed(opening_);
        return;
    }

    isOpen_ = true;
    sticky_ = stickyMode;
    query_ = Query();
    hasSearched_ = false;
    ++namesRound_;
    all_ = std::move(opened.listing.windows);
    shown_ = all_;
    shownFromAll_ = true;
    titleKeys_.clear();  // made at the first letter: most openings never filter
    index_ = Recency::firstPick(static_cast<int>(shown_.size()), snap.frontIsListed, backward);

    layoutGrid();

    // The panel gets ready while the list waits to be shown; after the commands already
    // queued, so that a quick tap's release does not wait for it.
    const std::uint64_t opens = ++opens_;
    if (!sticky_)
        platform_.dispatch.async(lifetime_.guard([this, opens] {
            if (!isOpen_ || opens != opens_ || !screen_ || panel_.isVisible()) return;
            updateModel();
            panel_.prepare(model_);
        }));
    showWork_ = platform_.dispatch.after(sticky_ ? 0 : kShowDelay, lifetime_.guard([this] {
        showWork_ = nullptr;
        show();
    }));
    if (!sticky_) watchForMissedRelease();
    desktop_.rescan();
}

std::optional<Desktop::OneScreen> Switcher::oneScreen(const std::vector<Screen>& screens) const {
    // With one screen every window is on it: nothing to read.
    if (!screen_ || screens.size() < 2 || !prefs_.isOn(Prefs::Switch::thisScreenOnly))
        return std::nullopt;
    Desktop::OneScreen one;
    bool found = false;
    for (const Screen& s : screens) {
        if (!found && s.frame == screen_->frame) {
            one.index = one.screens.size();
            found = true;
        }
        one.screens.push_back(s.frame);
    }
    if (!found) return std::nullopt;
    return one;
}

void Switcher::select(int i) {
    index_ = i;
    panel_.select(i);
}

void Switcher::show() {
    if (!isOpen_ || panel_.isVisible()) return;
    if (showWork_) {
        showWork_->cancel();
        showWork_ = nullptr;
    }
    draw();
    // Clicks meant for other applications close the list without switching;
    // clicks on the panel's own tiles never reach this monitor. It is in place
    // before the panel shows, so no click on the shown panel's outside slips by.
    outside_ = platform_.mouse.addGlobalMonitor(kMouseLeftDown | kMouseRightDown,
                                                lifetime_.guard([this] { dismiss(); }));
    panel_.present();
    std::vector<std::uint32_t> ids;
    for (const DesktopWindow& window : shown_)
        if (!window.minimized) ids.push_back(window.id);
    thumbnails_.refresh(ids);
}

void Switcher::closeWindow(int i) {
    if (i < 0 || i >= static_cast<int>(shown_.size())) return;
    show();
    // The window leaves the list when the desktop reports it gone.
    desktop_.close(shown_[static_cast<std::size_t>(i)]);
}

void Switcher::filter(std::optional<std::uint32_t> keeping) {
    const int old = index_;
    // While the desktop has not changed the list, the windows shown so far are a part of all_ in
    // the same order: they move over instead of being copied again.
    // The new list is built in the spare one, whose room is kept from pass to pass.
    std::vector<DesktopWindow>& before = spare_;
    before.swap(shown_);
    const bool reuse = shownFromAll_;
    shown_.clear();
    shown_.reserve(all_.size());
    if (titleKeys_.size() != all_.size()) titleKeys_.assign(all_.size(), TitleKeys{});
    ++pass_;
    std::size_t next = 0;
    for (std::size_t k = 0; k < all_.size(); ++k) {
        const DesktopWindow& window = all_[k];
        const bool was = reuse && next < before.size() && before[next].id == window.id;
        if (query_.empty() || appMatches(k) || query_.matches(titleKeys(k)))
            shown_.push_back(was ? std::move(before[next]) : window);
        if (was) ++next;
    }
    before.clear();
    shownFromAll_ = true;
    if (!keeping) {
        index_ = 0;
    } else {
        const int found = position(*keeping);
        const int last = std::max(0, static_cast<int>(shown_.size()) - 1);
        index_ = found >= 0 ? found : std::min(old, last);
    }
    layoutGrid();
    if (panel_.isVisible()) draw();
    publishPick();
}

void Switcher::commit(int i) {
    if (!isOpen_) return;
    if (i < 0 || i >= static_cast<int>(shown_.size())) {
        dismiss();
        return;
    }
    const DesktopWindow window = shown_[static_cast<std::size_t>(i)];
    // The request leaves before the panel goes, so that the window manager is at work on it
    // while the server takes the panel down.
    if (onDesktop_)
        desktop_.openAlone(window);
    else
        desktop_.focus(window);
    dismiss();
}

void Switcher::dismiss() {
    if (!isOpen_) return;
    isOpen_ = false;
    tap_.setPickAhead(opening_, nullptr);
    if (showWork_) showWork_->cancel();
    showWork_ = nullptr;
    if (guardTimer_) guardTimer_->cancel();
    guardTimer_ = nullptr;
    if (outside_) outside_->cancel();
    outside_ = nullptr;
    panel_.hide();
    tiles_.clear();
    // The list's copies go with it; the next opening takes a fresh snapshot anyway.
    std::vector<DesktopWindow>().swap(all_);
    std::vector<DesktopWindow>().swap(shown_);
    std::vector<DesktopWindow>().swap(spare_);
    shownFromAll_ = false;
    std::vector<TitleKeys>().swap(titleKeys_);
    appKeys_.clear();
    model_ = PanelModel{};
    tap_.markClosed(opening_);
}

void Switcher::desktopChanged() {
    if (!isOpen_) return;
    if (panel_.isVisible()) panel_.keepInFront();
    std::vector<DesktopWindow> fresh = desktop_.list(filter_).windows;
    std::unordered_map<std::uint32_t, std::size_t> freshAt;
    freshAt.reserve(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) freshAt.emplace(fresh[i].id, i);

    // An open list never reshuffles: known windows keep their places, new ones go last.
    std::vector<DesktopWindow> merged;
    merged.reserve(fresh.size());
    // The key sequences go with their windows while the title and owner stay.
    std::vector<TitleKeys> mergedKeys;
    if (!titleKeys_.empty()) mergedKeys.reserve(fresh.size());
    std::unordered_set<std::uint32_t> known;
    known.reserve(all_.size());
    for (std::size_t i = 0; i < all_.size(); ++i) {
        const DesktopWindow& window = all_[i];
        known.insert(window.id);
        auto found = freshAt.find(window.id);
        if (found == freshAt.end()) continue;
        const DesktopWindow& now = fresh[found->second];
        merged.push_back(now);
        if (titleKeys_.empty()) continue;
        if (now.title == window.title && now.pid == window.pid)
            mergedKeys.push_back(std::move(titleKeys_[i]));
        else
            mergedKeys.emplace_back();
    }
    const std::size_t kept = merged.size();
    for (const DesktopWindow& window : fresh)
        if (!known.count(window.id)) {
            merged.push_back(window);
            if (!titleKeys_.empty()) mergedKeys.emplace_back();
        }
    // The desktop may report several changes together. New windows still go last in the
    // order the desktop learnt of them, as if each change had been reported on its own: by
    // the report that found them, then in recency order.
    const std::uint64_t since = seenReports_ + 1;
    seenReports_ = desktop_.reports();
    // (The new windows' keys are all still to be computed, so they need no sorting.)
    if (merged.size() - kept > 1)
        std::stable_sort(merged.begin() + static_cast<std::ptrdiff_t>(kept), merged.end(),
                         [&](const DesktopWindow& a, const DesktopWindow& b) {
                             return std::max(desktop_.arrival(a.id), since) <
                                    std::max(desktop_.arrival(b.id), since);
                         });

    bool unchanged = merged.size() == all_.size();
    for (std::size_t i = 0; unchanged && i < merged.size(); ++i) {
        const DesktopWindow& a = merged[i];
        const DesktopWindow& b = all_[i];
        unchanged =
            a.id == b.id && a.title == b.title && a.minimized == b.minimized && a.size == b.size;
    }
    all_ = std::move(merged);
    titleKeys_ = std::move(mergedKeys);
    ++namesRound_;
    shownFromAll_ = false;

    if (all_.empty()) {
        dismiss();
        return;
    }
    if (unchanged) return;
    std::optional<std::uint32_t> keep;
    if (index_ >= 0 && index_ < static_cast<int>(shown_.size()))
        keep = shown_[static_cast<std::size_t>(index_)].id;
    filter(keep);
}

void Switcher::pickScreen() {
    screen_ = platform_.screens.mainScreen();
    if (!screen_) {
        std::vector<Screen> screens = platform_.screens.screens();
        if (!screens.empty()) screen_ = screens.front();
    }
}

void Switcher::screensChanged() {
    if (!isOpen_) return;
    pickScreen();
    // The selection stays on its window; the rows follow the new size.
    layoutGrid();
    if (panel_.isVisible()) draw();
}

void Switcher::watchForMissedRelease() {
    misses_ = 0;
    if (guardTimer_) guardTimer_->cancel();
    guardTimer_ =
        platform_.dispatch.repeating(kWatchInterval, kWatchTolerance, lifetime_.guard([this] {
            const std::uint64_t hold =
                prefs_.hold() == HoldKey::option ? kFlagAlternate : kFlagCommand;
            if (platform_.keys.flagsState() & hold) {
                misses_ = 0;
                return;
            }
            if (++misses_ < kMissLimit) return;
            tap_.markClosed(opening_);
            commit(index_);
        }));
}

void Switcher::layoutGrid() {
    if (!screen_) {
        // Nothing to place the panel on, but moving through the list must
        // stay within the windows listed now, never an earlier layout's.
        grid_ = Grid(std::vector<double>(shown_.size(), 1.5), Size{0, 0}, 0, PanelModel::metrics());
        return;
    }
    grid_ = PanelModel::layout(shown_, query_.text(), screen_->visibleFrame);
}

void Switcher::draw() {
    if (!screen_) return;
    updateModel();
    panel_.draw(model_);
    select(index_);
}

void Switcher::updateModel() {
    Desktop& desktop = desktop_;
    ImageCache& images = thumbnails_.images;
    // Only the tiles that changed are set again; thumbnails only when the cache changed.
    PanelModel::update(
        model_, shown_, grid_, index_, query_, screen_->visibleFrame,
        prefs_.isOn(Prefs::Switch::numbers),
        [&desktop](std::int32_t pid) {
            return PanelModel::AppFacts{desktop.appName(pid), desktop.appIcon(pid),
                                        desktop.isHidden(pid)};
        },
        [&images](std::uint32_t id) { return images.get(id); }, images.version() != imagesSeen_);
    imagesSeen_ = images.version();
    tiles_.clear();
    tiles_.reserve(model_.tiles.size());
    for (PanelModel::Tile& tile : model_.tiles) {
        const std::uint32_t id = tile.id;
        tiles_.push_back(id);
        if (tile.pick) continue;
        tile.pick = lifetime_.guard([this, id] { commit(position(id)); });
        tile.close = lifetime_.guard([this, id] {
            const int at = position(id);
            if (at >= 0) desktop_.close(shown_[static_cast<std::size_t>(at)]);
        });
    }
}

const Search::Keys& Switcher::titleKeys(std::size_t at) {
    TitleKeys& slot = titleKeys_[at];
    if (!slot.ready) {
        slot.keys = Search::keysOf(all_[at].title);
        slot.ready = true;
    }
    return slot.keys;
}

const Search::Keys& Switcher::appKeys(std::size_t at) {
    TitleKeys& slot = titleKeys_[at];
    if (!slot.app) slot.app = &appKeys_[all_[at].pid];
    AppKeys& entry = *slot.app;
    // Asked for once per application and round, not once per window or letter.
    if (entry.round != namesRound_) {
        entry.round = namesRound_;
        std::vector<std::string> names = desktop_.appNames(all_[at].pid);
        if (!entry.ready || entry.names != names) {
            entry.keys = Search::keysOfAll(names);
            entry.names = std::move(names);
            entry.ready = true;
        }
    }
    return entry.keys;
}

bool Switcher::appMatches(std::size_t at) {
    const Search::Keys& keys = appKeys(at);
    AppKeys& entry = *titleKeys_[at].app;
    if (entry.pass != pass_) {
        entry.pass = pass_;
        entry.matches = query_.matches(keys);
    }
    return entry.matches;
}

int Switcher::position(std::uint32_t id) const {
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace pennik
