/*
 * Draws a slim thumb for another scroll bar and turns presses and drags on it into that bar's
 * value. The source bar holds the only scroll position: its signals cause the repaints here, and
 * moveTo() just sets its value. Painting and dragging both take their geometry from thumb(), so
 * they agree.
 */
#include "switcher/view/OverlayScrollBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

namespace pennik {

OverlayScrollBar::OverlayScrollBar(QScrollBar* source, QWidget* parent)
    : QWidget(parent), source_(source) {
    setAttribute(Qt::WA_TranslucentBackground);
    QObject::connect(source_, &QScrollBar::rangeChanged, this, [this] { follow(); });
    QObject::connect(source_, &QScrollBar::valueChanged, this, [this] { update(); });
    follow();
}

void OverlayScrollBar::follow() {
    setVisible(source_->maximum() > source_->minimum());
    update();
}

QRect OverlayScrollBar::thumb() const {
    const int range = source_->maximum() - source_->minimum();
    if (range <= 0) return QRect();
    const double page = source_->pageStep();
    const double track = height() - 4;
    // At height 204, page 200 and range 600, the track is 200 and the thumb 200 * 200 / 800 = 50;
    // a long range never shrinks it below 24.
    const double length = std::max(24.0, track * page / (page + range));
    const double y = 2 + (track - length) * (source_->value() - source_->minimum()) / range;
    return QRect(3, static_cast<int>(y), 6, static_cast<int>(length));
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    const QRect t = thumb();
    if (t.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(t), 3, 3);
    p.fillPath(shape, QColor(255, 255, 255, 110));
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event) {
    const QRect t = thumb();
    const double y = event->position().y();
    // Only y is tested, so a press beside the thumb still grabs it; a press above or below centres
    // the thumb on the pointer.
    grab_ =
        t.contains(QPoint(t.center().x(), static_cast<int>(y))) ? y - t.top() : t.height() / 2.0;
    moveTo(y);
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) moveTo(event->position().y());
}

void OverlayScrollBar::moveTo(double y) {
    const QRect t = thumb();
    const int range = source_->maximum() - source_->minimum();
    const double free = height() - 4 - t.height();
    if (range <= 0 || free <= 0) return;
    // The inverse of thumb(): the pointer less the grab offset and the margin of 2, as a share of
    // the free travel.
    const double at = std::clamp((y - grab_ - 2) / free, 0.0, 1.0);
    source_->setValue(source_->minimum() + static_cast<int>(at * range + 0.5));
}

}  // namespace pennik
