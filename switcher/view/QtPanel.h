#pragma once

#include <QPointer>
#include <QSize>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ScreenCapture.h"
#include "switcher/Panel.h"

class QLabel;
class QScrollArea;
class QWidget;

namespace pennik {

class Backdrop;
class OverlayScrollBar;
class TileView;

// The switcher's floating window in Qt Widgets: a frameless, always-on-top
// tool window that never takes focus, with the backdrop, a scroll area of
// tiles under an overlay scroll bar, and the search and empty labels above
// it. Built on first use; needs a QApplication. Main thread only.
//
// While it shows, the selected tile (or, with no tile, the line that says so) is the
// accessible focus: each change of it is told to assistive technology as the focus moving and
// the selection changing, and the panel counts as the active window, though the keyboard
// focus never leaves the window the user came from.
class QtPanel : public Panel {
  public:
    static constexpr double kSearchFontSize = 15;
    static constexpr double kEmptyFontSize = 14;
    // The panel's name for assistive technology.
    static constexpr const char* kAccessibleName = "창 바꾸기";

    // Where the window's pixels go: on screen as a toolkit window, or nowhere (a desktop whose
    // compositor places toolkit windows itself gets the picture rendered into an image; the
    // window is still "shown" for layout, events and assistive technology).
    enum class Shown { onScreen, offScreen };

    // The screens give the first screen's height, about which the program's
    // screen coordinates are flipped into Qt's.
    explicit QtPanel(Screens& screens, Shown shown = Shown::onScreen);
    ~QtPanel() override;
    QtPanel(const QtPanel&) = delete;
    QtPanel& operator=(const QtPanel&) = delete;

    void draw(const PanelModel& model) override;
    // Drawn hidden, marked for every desktop, and every tile's face painted a piece per turn
    // of the event loop while the list waits to be shown.
    void prepare(const PanelModel& model) override;
    bool isVisible() const override;
    void present() override;
    void keepInFront() override;
    void hide() override;
    void select(int index) override;
    void setImage(std::uint32_t id, const Image& image) override;

    // Whether a point in screen coordinates lies on the shown panel.
    bool contains(Point screenPoint) const;
    // The window's frame in screen coordinates, at its whole points; empty before first use.
    Rect frame() const;

    // The views, for the program's tools and tests; null before first use.
    QWidget* window() const;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* content() const { return content_; }
    QLabel* searchLabel() const { return search_; }
    QLabel* emptyLabel() const { return empty_; }
    OverlayScrollBar* scrollBar() const { return bar_; }
    const std::vector<TileView*>& tiles() const { return tiles_; }
    TileView* tile(std::uint32_t id) const;

  private:
    void build();
    double firstScreenHeight() const;
    void drop(TileView* tile);
    // Tells assistive technology where the accessible focus went, when it moved.
    void announce();

    Screens& screens_;
    const Shown shown_;
    std::unique_ptr<Backdrop> window_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* search_ = nullptr;
    QLabel* empty_ = nullptr;
    OverlayScrollBar* bar_ = nullptr;
    std::vector<TileView*> tiles_;  // in the model's order
    std::unordered_map<std::uint32_t, TileView*> byId_;
    std::vector<Rect> frames_;  // the tiles' frames as the model gave them
    int selected_ = 0;
    bool marked_ = false;   // marked for every desktop since it was last shown
    bool blurred_ = false;  // blur behind asked of the compositor
    QSize blurredSize_;
    QPointer<QWidget> announced_;  // the accessible focus last told, while shown
    bool activeTold_ = false;      // assistive technology was told the panel is active
};

}  // namespace pennik
