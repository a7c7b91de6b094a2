#include "switcher/PanelModel.h"

#include <algorithm>
#include <cmath>

#include "core/Search.h"

namespace pennik {

Grid::Metrics PanelModel::metrics() {
    return Grid::Metrics{34, 8, 8, 20, 160, 84};
}

Grid PanelModel::layout(const std::vector<WindowItem>& shown, std::string_view query,
                        const Rect& visibleFrame) {
    std::vector<double> aspects;
    aspects.reserve(shown.size());
    for (const WindowItem& window : shown)
        aspects.push_back(window.size.height > 0 ? window.size.width / window.size.height : 1.5);
    const Size limit{visibleFrame.width() * kWidthShare, visibleFrame.height() * kHeightShare};
    return Grid(aspects, limit, query.empty() ? 0 : kSearchInset, metrics());
}

PanelModel PanelModel::make(const std::vector<WindowItem>& shown, const Grid& grid, int index,
                            std::string_view query, const Rect& visibleFrame, bool numbers,
                            const std::function<AppFacts(std::int32_t)>& app,
                            const std::function<std::optional<Image>(std::uint32_t)>& preview) {
    PanelModel model;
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

    model.tiles.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const WindowItem& window = shown[i];
        const AppFacts facts = app ? app(window.pid) : AppFacts{};
        Tile tile;
        tile.id = window.id;
        tile.appName = facts.name;
        tile.icon = facts.icon;
        tile.title = window.title.empty() ? facts.name : window.title;
        if (numbers && i < 9) tile.number = std::to_string(i + 1);
        if (window.minimized)
            tile.badge = kMinimizedBadge;
        else if (facts.hidden)
            tile.badge = kHiddenBadge;
        tile.accessibilityLabel = facts.name + ", " + tile.title;
        if (preview) tile.preview = preview(window.id);
        Rect frame = i < frames.size() ? frames[i] : Rect();
        frame.origin.x += shift;
        tile.frame = frame;
        tile.selected = static_cast<int>(i) == index;
        model.tiles.push_back(std::move(tile));
    }

    model.frame = Rect(std::round(visibleFrame.midX() - w / 2),
                       std::round(visibleFrame.midY() - h / 2), w, h);
    model.contentSize = Size{w, std::max(gridSize.height, h)};

    model.searchLabel.hidden = query.empty();
    if (!query.empty())
        model.searchLabel.text = Search::asJamo(query) + "  ·  " + std::string(query);
    model.searchLabel.frame = Rect(0, h - 38, w, 20);

    model.emptyLabel.hidden = !shown.empty();
    model.emptyLabel.text = kEmptyText;
    model.emptyLabel.frame = Rect(0, 40, w, 20);
    return model;
}

Rect PanelModel::scrollTarget(const Rect& tileFrame) {
    return tileFrame.insetBy(0, -kScrollMargin);
}

}  // namespace pennik
