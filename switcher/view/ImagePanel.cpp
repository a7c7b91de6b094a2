#include "switcher/view/ImagePanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <cmath>

#include "switcher/view/Backdrop.h"
#include "switcher/view/TileView.h"
#include "switcher/view/WidgetPointer.h"

namespace pennik {

// Whatever asks the toolkit to repaint the window on its own (a tile's face painted anew by
// the face queue, a scroll) asks for a new picture. The toolkit's paints of a window never on
// screen do not say where; the tiles' faces and the scroll position do.
class ImagePanel::Watch : public QObject {
  public:
    explicit Watch(ImagePanel& panel) : panel_(panel) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !panel_.rendering_) {
            panel_.asked_ = true;
            panel_.schedule();
        }
        return false;
    }

  private:
    ImagePanel& panel_;
};

// The next turn's picture: a posted event of high priority, ahead of the slow drawing queued
// before it (the face queue's pieces), so that a key's picture waits for none of them.
class ImagePanel::Turn : public QObject {
  public:
    static inline const QEvent::Type kRender =
        static_cast<QEvent::Type>(QEvent::registerEventType());

    explicit Turn(ImagePanel& panel) : panel_(panel) {}
    void post() { QCoreApplication::postEvent(this, new QEvent(kRender), Qt::HighEventPriority); }

  protected:
    void customEvent(QEvent* event) override {
        if (event->type() != kRender) return;
        panel_.scheduled_ = false;
        if (panel_.pending_) panel_.render();
    }

  private:
    ImagePanel& panel_;
};

namespace {

// What of the pointer's place shows in the picture: the tile it is on, and its close mark.
struct Hover {
    QWidget* under = nullptr;
    bool onCloseMark = false;
    bool operator==(const Hover&) const = default;
};

Hover hoverOf(const WidgetPointer& pointer) {
    Hover h;
    h.under = pointer.under();
    if (auto* tile = dynamic_cast<TileView*>(h.under)) h.onCloseMark = tile->onCloseMark();
    return h;
}

}  // namespace

ImagePanel::ImagePanel(Screens& screens, Overlay& overlay)
    : inner_(screens, QtPanel::Shown::offScreen),
      overlay_(overlay),
      turn_(std::make_unique<Turn>(*this)) {
    overlay_.onPointer = [this](const Overlay::Pointer& event) { pointer(event); };
    letGo_.setSingleShot(true);
    letGo_.setInterval(Backdrop::kKeepHiddenMs);
    QObject::connect(&letGo_, &QTimer::timeout, &letGo_, [this] { pixels_.reset(); });
}

ImagePanel::~ImagePanel() {
    overlay_.onPointer = nullptr;
    if (overlay_.isShown()) overlay_.hide();
}

void ImagePanel::watch() {
    QWidget* window = inner_.window();
    if (!window) return;
    if (watch_) return;
    watch_ = std::make_unique<Watch>(*this);
    pointer_ = std::make_unique<WidgetPointer>(*window);
    window->installEventFilter(watch_.get());
}

QRegion ImagePanel::areaOf(QWidget* widget) const {
    QWidget* window = inner_.window();
    if (!widget || !window) return {};
    return QRegion(QRect(widget->mapTo(window, QPoint()), widget->size())) & window->rect();
}

QRegion ImagePanel::selectedArea() const {
    QRegion area;
    for (TileView* tile : inner_.tiles())
        if (tile->isSelected()) area += areaOf(tile);
    return area;
}

int ImagePanel::scrollValue() const {
    return inner_.scrollArea() ? inner_.scrollArea()->verticalScrollBar()->value() : 0;
}

void ImagePanel::draw(const PanelModel& model) {
    inner_.draw(model);
    watch();
    changedAll();
}

void ImagePanel::prepare(const PanelModel& model) {
    inner_.prepare(model);
    watch();
}

bool ImagePanel::isVisible() const {
    return inner_.isVisible();
}

void ImagePanel::present() {
    letGo_.stop();
    inner_.present();
    watch();
    // The first picture of a showing at once: the list has waited for it long enough.
    whole_ = true;
    render();
    if (onShown) onShown();
}

void ImagePanel::hide() {
    overlay_.hide();
    inner_.hide();
    if (pointer_) pointer_->reset();
    pending_ = false;
    shownValid_ = false;
    letGo_.start();
}

void ImagePanel::select(int index) {
    const int scrolled = scrollValue();
    const QRegion before = selectedArea();
    inner_.select(index);
    // The tiles it leaves and reaches, unless the list scrolled under them.
    if (scrollValue() != scrolled)
        changedAll();
    else
        changedIn(before + selectedArea());
}

void ImagePanel::setImage(std::uint32_t id, const Image& image) {
    inner_.setImage(id, image);
    changedIn(areaOf(inner_.tile(id)));
}

void ImagePanel::changedAll() {
    whole_ = true;
    schedule();
}

void ImagePanel::changedIn(const QRegion& area) {
    dirty_ += area;
    schedule();
}

void ImagePanel::schedule() {
    if (!inner_.isVisible()) return;
    pending_ = true;
    if (scheduled_) return;
    scheduled_ = true;
    // A posted event: the other changes of this turn of the event loop go into the same
    // picture.
    turn_->post();
}

void ImagePanel::renderPending() {
    if (pending_) render();
}

void ImagePanel::render() {
    pending_ = false;
    QWidget* window = inner_.window();
    if (!window || !inner_.isVisible()) return;
    const Rect frame = inner_.frame();
    const double scale = overlay_.scaleAt(frame);
    const int width = static_cast<int>(std::lround(window->width() * scale));
    const int height = static_cast<int>(std::lround(window->height() * scale));
    if (width <= 0 || height <= 0) return;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The overlay copies what it shows: the same pixels serve the next picture unless it kept
    // a share of them, and then only what changed is drawn again. A fractional scale puts
    // the edges of a part between device pixels: all of it then.
    bool whole = whole_ || !shownValid_ || frame != shownFrame_ || scale != shownScale_ ||
                 scale != std::floor(scale);
    if (!pixels_ || pixels_.use_count() > 1 || pixels_->size() != count) {
        pixels_ = std::make_shared<std::vector<std::uint32_t>>(count);
        whole = true;
    }
    if (asked_) {
        if (scrollValue() != shownScroll_) whole = true;
        for (TileView* tile : inner_.tiles()) {
            const auto painted = faces_.find(tile->id());
            if (painted == faces_.end() || painted->second != tile->facesPainted())
                dirty_ += areaOf(tile);
        }
    }
    const QRegion region = whole ? QRegion(window->rect()) : dirty_ & window->rect();
    whole_ = false;
    asked_ = false;
    dirty_ = QRegion();
    if (region.isEmpty()) return;

    QImage image(reinterpret_cast<uchar*>(pixels_->data()), width, height,
                 static_cast<qsizetype>(width) * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    if (whole) {
        image.fill(Qt::transparent);
    } else {
        QPainter clear(&image);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region) clear.fillRect(r, Qt::transparent);
    }
    rendering_ = true;
    window->render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    // The toolkit's pending repaint of the window asks for nothing this picture lacks.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    rendering_ = false;
    const Image picture{width, height, pixels_};
    if (whole) {
        overlay_.show(picture, frame, scale);
    } else {
        const QRect changed = region.boundingRect();
        overlay_.showChanged(picture, frame, scale,
                             Rect(changed.x(), changed.y(), changed.width(), changed.height()));
    }
    shownValid_ = true;
    shownFrame_ = frame;
    shownScale_ = scale;
    shownScroll_ = scrollValue();
    faces_.clear();
    for (const TileView* tile : inner_.tiles()) faces_[tile->id()] = tile->facesPainted();
    ++pictures_;
}

void ImagePanel::pointer(const Overlay::Pointer& event) {
    if (!pointer_ || !inner_.isVisible()) return;
    const Hover before = hoverOf(*pointer_);
    const int scrolled = scrollValue();
    pointer_->deliver(event);
    const Hover after = hoverOf(*pointer_);
    // A move within the same part of a tile changes nothing that shows.
    auto tileArea = [this](QWidget* w) {
        return dynamic_cast<TileView*>(w) ? areaOf(w) : QRegion();
    };
    if (after != before) changedIn(tileArea(before.under) + tileArea(after.under));
    if (scrollValue() != scrolled) changedAll();
}

}  // namespace pennik
