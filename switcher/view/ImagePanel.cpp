#include "switcher/view/ImagePanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QWidget>
#include <cmath>

#include "switcher/view/TileView.h"
#include "switcher/view/WidgetPointer.h"

namespace pennik {

// Whatever asks the toolkit to repaint the window (a tile's face painted anew by the face
// queue, a scroll) asks for a new picture.
class ImagePanel::Watch : public QObject {
  public:
    explicit Watch(ImagePanel& panel) : panel_(panel) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !panel_.rendering_) panel_.changed();
        return false;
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
    : inner_(screens, QtPanel::Shown::offScreen), overlay_(overlay) {
    overlay_.onPointer = [this](const Overlay::Pointer& event) { pointer(event); };
}

ImagePanel::~ImagePanel() {
    overlay_.onPointer = nullptr;
    if (overlay_.isShown()) overlay_.hide();
}

void ImagePanel::watch() {
    QWidget* window = inner_.window();
    if (watch_ || !window) return;
    watch_ = std::make_unique<Watch>(*this);
    window->installEventFilter(watch_.get());
    pointer_ = std::make_unique<WidgetPointer>(*window);
}

void ImagePanel::draw(const PanelModel& model) {
    inner_.draw(model);
    watch();
    changed();
}

void ImagePanel::prepare(const PanelModel& model) {
    inner_.prepare(model);
    watch();
}

bool ImagePanel::isVisible() const {
    return inner_.isVisible();
}

void ImagePanel::present() {
    inner_.present();
    watch();
    // The first picture of a showing at once: the list has waited for it long enough.
    render();
}

void ImagePanel::hide() {
    overlay_.hide();
    inner_.hide();
    if (pointer_) pointer_->reset();
    pending_ = false;
}

void ImagePanel::select(int index) {
    inner_.select(index);
    changed();
}

void ImagePanel::setImage(std::uint32_t id, const Image& image) {
    inner_.setImage(id, image);
    changed();
}

void ImagePanel::changed() {
    if (!inner_.isVisible()) return;
    pending_ = true;
    if (scheduled_) return;
    scheduled_ = true;
    // A posted event: the other changes of this turn of the event loop go into the same
    // picture.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            scheduled_ = false;
            if (pending_) render();
        },
        Qt::QueuedConnection);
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
    // a share of them.
    if (!pixels_ || pixels_.use_count() > 1 || pixels_->size() != count)
        pixels_ = std::make_shared<std::vector<std::uint32_t>>(count);
    QImage image(reinterpret_cast<uchar*>(pixels_->data()), width, height,
                 static_cast<qsizetype>(width) * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    rendering_ = true;
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The toolkit's pending repaint of the window asks for nothing this picture lacks.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    rendering_ = false;
    overlay_.show(Image{width, height, pixels_}, frame, scale);
    ++pictures_;
}

void ImagePanel::pointer(const Overlay::Pointer& event) {
    if (!pointer_ || !inner_.isVisible()) return;
    const Hover before = hoverOf(*pointer_);
    pointer_->deliver(event);
    const bool moved =
        event.kind == Overlay::Pointer::Kind::move || event.kind == Overlay::Pointer::Kind::enter;
    // A move within the same part of a tile changes nothing that shows.
    if (!moved || hoverOf(*pointer_) != before) changed();
}

}  // namespace pennik
