#include "switcher/PanelModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/IdTable.h"
#include "core/Search.h"

namespace pennik {

Grid::Metrics PanelModel::metrics() {
    return Grid::Metrics{34, 8, 8, 20, 160, 84};
}

Grid PanelModel::layout(const std::vector<DesktopWindow>& shown, std::string_view query,
                        const Rect& visibleFrame) {
    std::vector<double> aspects;
    aspects.reserve(shown.size());
    for (const DesktopWindow& window : shown)
        aspects.push_back(window.size.height > 0 ? window.size.width / window.size.height : 1.5);
    const Size limit{visibleFrame.width() * kWidthShare, visibleFrame.height() * kHeightShare};
    return Grid(aspects, limit, query.empty() ? 0 : kSearchInset, metrics());
}

namespace {

// Pixels are never changed in place, so the same buffer at the same size is the same image.
bool sameImage(const std::optional<Image>& a, const std::optional<Image>& b) {
    if (!a || !b) return !a && !b;
    return a->width == b->width && a->height == b->height && a->pixels == b->pixels;
}

}  // namespace

PanelModel PanelModel::make(const std::vector<DesktopWindow>& shown, const Grid& grid, int index,
                            const Query& query, const Rect& visibleFrame, bool numbers,
                            const std::function<AppFacts(std::int32_t)>& app,
                            const std::function<std::optional<Image>(std::uint32_t)>& preview) {
    PanelModel model;
    update(model, shown, grid, index, query, visibleFrame, numbers, app, preview, true);
    return model;
}

void PanelModel::update(PanelModel& model, const std::vector<DesktopWindow>& shown,
                        const Grid& grid, int index, const Query& query, const Rect& visibleFrame,
                        bool numbers, const std::function<AppFacts(std::int32_t)>& app,
                        const std::function<std::optional<Image>(std::uint32_t)>& preview,
                        bool previewsChanged) {
    model.selected = index;
    const Size gridSize = grid.size();
    const auto& frames = grid.frames();

    double w = kEmptyWidth;
    double h = kEmptyHeight;
    if (!shown.empty()) {
        w = std::max(gridSize.width, query.empty() ? 0.0 : kMinSearchWidth);
        h = std::min(gridSize.height, visibleFrame.height() * kHeightShare);
    }
    // Only when the search minimum widens the panel are the tiles re-centred.
    const double shift = w > gridSize.width && !shown.empty() ? (w - gridSize.width) / 2 : 0;

    // Where each shown window's tile was; a tile serves one window only.
    // The tables are the thread's, so that a large list does not map fresh pages at each pass.
    std::vector<Tile>& tiles = model.tiles;
    thread_local IdTable<int> was, factsAt;
    thread_local std::vector<int> from;
    thread_local std::vector<char> taken;
    was.reset(tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        bool added = false;
        int& at = was.get(tiles[i].id, &added);
        if (added) at = static_cast<int>(i);
    }
    from.assign(shown.size(), -1);
    taken.assign(tiles.size(), 0);
    bool ordered = true;  // every tile kept, in the old order: they move down in place
    int last = -1;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int* known = was.find(shown[i].id);
        int j = known ? *known : -1;
        if (j >= 0 && taken[static_cast<std::size_t>(j)]) j = -1;
        if (j >= 0) taken[static_cast<std::size_t>(j)] = 1;
        from[i] = j;
        if (j <= last) ordered = false;
        last = std::max(last, j);
    }
    if (ordered) {
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (from[i] != static_cast<int>(i))
                tiles[i] = std::move(tiles[static_cast<std::size_t>(from[i])]);
        tiles.resize(shown.size());
    } else {
        std::vector<Tile> next(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (from[i] >= 0) next[i] = std::move(tiles[static_cast<std::size_t>(from[i])]);
        tiles = std::move(next);
    }

    // Each application's facts, asked for once.
    factsAt.reset(64);  // grows with the applications, far fewer than the windows
    std::vector<AppFacts> facts;
    static const char* const noBadge = "";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const DesktopWindow& window = shown[i];
        Tile& tile = tiles[i];
        const bool made = from[i] < 0;
        bool added = false;
        int& at = factsAt.get(static_cast<std::uint32_t>(window.pid), &added);
        if (added) {
            at = static_cast<int>(facts.size());
            facts.push_back(app ? app(window.pid) : AppFacts{});
        }
        const AppFacts& f = facts[static_cast<std::size_t>(at)];
        bool label = made;
        tile.id = window.id;
        if (tile.appName != f.name) {
            tile.appName = f.name;
            label = true;
        }
        const std::string& title = window.title.empty() ? f.name : window.title;
        if (tile.title != title) {
            tile.title = title;
            label = true;
        }
        if (!sameImage(tile.icon, f.icon)) tile.icon = f.icon;
        if (numbers && i < 9) {
            const char digit = static_cast<char>('1' + i);
            if (tile.number.size() != 1 || tile.number[0] != digit) tile.number.assign(1, digit);
        } else if (!tile.number.empty()) {
            tile.number.clear();
        }
        const char* badge = window.minimized ? kMinimizedBadge : f.hidden ? kHiddenBadge : noBadge;
        if (tile.badge != badge) tile.badge = badge;
        if (label) tile.accessibilityLabel = f.name + ", " + tile.title;
        if (!preview) {
            tile.preview.reset();
        } else if (made || previewsChanged) {
            std::optional<Image> image = preview(window.id);
            if (!sameImage(tile.preview, image)) tile.preview = std::move(image);
        }
        Rect frame = i < frames.size() ? frames[i] : Rect();
        frame.origin.x += shift;
        tile.frame = frame;
        tile.selected = static_cast<int>(i) == index;
    }

    model.frame = Rect(std::round(visibleFrame.midX() - w / 2),
                       std::round(visibleFrame.midY() - h / 2), w, h);
    model.contentSize = Size{w, std::max(gridSize.height, h)};

    model.searchLabel.hidden = query.empty();
    model.searchLabel.text = query.line();
    model.searchLabel.frame = Rect(0, h - 38, w, 20);

    model.emptyLabel.hidden = !shown.empty();
    model.emptyLabel.text = kEmptyText;
    model.emptyLabel.frame = Rect(0, 40, w, 20);
}

Rect PanelModel::scrollTarget(const Rect& tileFrame) {
    return tileFrame.insetBy(0, -kScrollMargin);
}

}  // namespace pennik
