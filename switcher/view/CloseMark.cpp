/*
 * Paints an × over an optional rounded square in two colours set from outside, and repaints when
 * either of them changes.
 */
#include "switcher/view/CloseMark.h"

#include <QPainter>
#include <QPainterPath>

namespace pennik {

CloseMark::CloseMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromUtf8(kDescription));
    setAccessibleDescription(QString::fromUtf8(kDescription));
}

void CloseMark::setColours(QColor tint, QColor background) {
    // Setting the same pair again returns before update(), so repeated calls cost no repaint.
    if (tint == tint_ && background == background_) return;
    tint_ = tint;
    background_ = background;
    update();
}

void CloseMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // A fully transparent background, which is the initial one, leaves the × alone.
    if (background_.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 5, 5);
        p.fillPath(path, background_);
    }
    // An × as the 11-point symbol draws it: about 8 points across, strokes
    // of a semibold weight.
    const double half = 4;
    // The arms keep their length at any widget size: in a 16 by 16 box they run from 4 to 12.
    const QPointF c = box.center();
    QPen pen(tint_, 1.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
    p.drawLine(QPointF(c.x() + half, c.y() - half), QPointF(c.x() - half, c.y() + half));
}

}  // namespace pennik
