#pragma once

#include <QObject>
#include <QRegion>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Overlay.h"
#include "switcher/view/QtPanel.h"

namespace pennik {

class WidgetPointer;

// The switcher's panel where the toolkit cannot place its own windows (a Wayland compositor
// places them itself): the same Qt panel and tiles, kept off screen, rendered into an image at
// the overlay's pixel ratio after each change and shown through the overlay. The overlay's
// pointer goes to the panel's widgets as the real one would: hover, the close mark, clicks on
// tiles, the wheel. Changes within one turn of the event loop make one picture, drawn anew
// only where they were (a moved selection is two tiles); the first picture of a showing is
// made at once. Main thread only.
class ImagePanel : public Panel {
  public:
    ImagePanel(Screens& screens, Overlay& overlay);
    ~ImagePanel() override;
    ImagePanel(const ImagePanel&) = delete;
    ImagePanel& operator=(const ImagePanel&) = delete;

    void draw(const PanelModel& model) override;
    void prepare(const PanelModel& model) override;
    bool isVisible() const override;
    void present() override;
    void hide() override;
    void select(int index) override;
    void setImage(std::uint32_t id, const Image& image) override;

    // Whether a point in screen coordinates lies on the shown panel.
    bool contains(Point screenPoint) const { return inner_.contains(screenPoint); }

    // Told each time a showing's first picture has gone to the overlay (the speed
    // measurements' mark).
    std::function<void()> onShown;

    // The panel it renders, for tests and tools.
    QtPanel& inner() { return inner_; }
    const QtPanel& inner() const { return inner_; }
    // Makes at once the picture that waits for the next turn of the event loop, if any.
    void renderPending();
    // Pictures handed to the overlay so far.
    long pictures() const { return pictures_; }
    // Whether the last picture's pixels are kept, for tests.
    bool holdsPicture() const { return pixels_ != nullptr; }

  private:
    class Watch;
    class Turn;

    void watch();
    // Something in the window changed: all of it, or within `area` (window coordinates).
    void changedAll();
    void changedIn(const QRegion& area);
    void schedule();
    void render();
    void pointer(const Overlay::Pointer& event);
    QRegion areaOf(QWidget* widget) const;
    QRegion selectedArea() const;
    int scrollValue() const;

    QtPanel inner_;
    Overlay& overlay_;
    std::unique_ptr<WidgetPointer> pointer_;
    std::unique_ptr<Watch> watch_;  // the toolkit's requests to repaint the window
    std::unique_ptr<Turn> turn_;    // what the posted renders are delivered to
    bool scheduled_ = false;
    bool pending_ = false;    // something changed since the last picture
    bool rendering_ = false;  // the toolkit's own repaint, done while a picture is made
    // What changed since the last picture: all of it, or this much.
    bool whole_ = true;
    QRegion dirty_;
    bool asked_ = false;  // the toolkit asked to repaint on its own
    // The pixels of the last picture, drawn into again (only where it changed) when the
    // overlay kept no share of them. Let go of a while after hiding, as the backdrop's drawing.
    std::shared_ptr<std::vector<std::uint32_t>> pixels_;
    QTimer letGo_;
    // What the last picture was, to tell whether the next one is that one changed.
    bool shownValid_ = false;
    Rect shownFrame_;
    double shownScale_ = 0;
    int shownScroll_ = 0;
    std::unordered_map<std::uint32_t, int> faces_;  // each tile's faces painted by then
    long pictures_ = 0;
};

}  // namespace pennik
