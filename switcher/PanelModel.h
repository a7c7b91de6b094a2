#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "core/Grid.h"
#include "core/Query.h"
#include "desktop/DesktopWindow.h"
#include "platform/Image.h"

namespace pennik {

// Everything the panel shows, computed without any toolkit so the panel only
// renders it. Three conventions, each the platform's own:
// - Tile::frame: in the scrolling content, origin at its top left, y down.
// - Label::frame: in the panel, origin at its bottom left, y up.
// - frame (the panel): screen coordinates as Screen gives them, origin at the
//   bottom left of the first screen, y up.
// A toolkit whose coordinates run top-down converts them in one place.
struct PanelModel {
    struct Tile {
        std::uint32_t id = 0;
        Rect frame;         // content coordinates: top left, y down
        std::string title;  // the window title, or the application name when it is empty
        std::string appName;
        std::optional<Image> icon;     // the small icon and the big one
        std::optional<Image> preview;  // the thumbnail; the big icon hides when there is one
        std::string number;            // "1" to "9" or empty
        std::string badge;             // empty: no badge
        std::string accessibilityLabel;
        bool selected = false;
        // Set by the switcher; hold it weakly.
        std::function<void()> pick;
        std::function<void()> close;
    };
    struct Label {
        bool hidden = true;
        std::string text;
        Rect frame;  // from the panel's bottom left, y up
    };
    // What the panel needs to know of a window's application.
    struct AppFacts {
        std::string name;
        std::optional<Image> icon;
        bool hidden = false;
    };

    static constexpr double kMinSearchWidth = 260;
    static constexpr double kEmptyWidth = 360;
    static constexpr double kEmptyHeight = 120;
    static constexpr double kWidthShare = 0.86;
    static constexpr double kHeightShare = 0.84;
    static constexpr double kSearchInset = 34;
    static constexpr double kScrollMargin = 20;
    static constexpr const char* kMinimizedBadge = "최소화됨";
    static constexpr const char* kHiddenBadge = "가려짐";
    static constexpr const char* kEmptyText = "찾는 창이 없습니다";

    std::vector<Tile> tiles;  // one per shown window, same order
    Rect frame;               // the panel, in screen coordinates (bottom left, y up)
    Size contentSize;         // taller than the panel when the tiles scroll
    Label searchLabel;
    Label emptyLabel;
    int selected = 0;

    static Grid::Metrics metrics();
    // The layout of these windows on a screen with this visible frame.
    static Grid layout(const std::vector<DesktopWindow>& shown, std::string_view query,
                       const Rect& visibleFrame);
    static PanelModel make(const std::vector<DesktopWindow>& shown, const Grid& grid, int index,
                           const Query& query, const Rect& visibleFrame, bool numbers,
                           const std::function<AppFacts(std::int32_t)>& app,
                           const std::function<std::optional<Image>(std::uint32_t)>& preview);
    // make() again, over the model last made for the same list: a window that had a tile keeps
    // it and only what changed in it is set again, so a letter that keeps most windows costs
    // little per tile. `app` is asked once per application; `preview` only for new tiles unless
    // `previewsChanged`. New tiles come without pick and close.
    static void update(PanelModel& model, const std::vector<DesktopWindow>& shown, const Grid& grid,
                       int index, const Query& query, const Rect& visibleFrame, bool numbers,
                       const std::function<AppFacts(std::int32_t)>& app,
                       const std::function<std::optional<Image>(std::uint32_t)>& preview,
                       bool previewsChanged);
    // The rectangle scrolled into view for the selected tile: 20 points to
    // spare above and below.
    static Rect scrollTarget(const Rect& tileFrame);
};

}  // namespace pennik
