/*
 * Paints three small pictures as pixmaps: a disc with a check, a warning triangle and the
 * application icon. Each function takes a transparent pixmap from canvas, opens a painter on it
 * and draws in points from 0 to size, with proportions given as fractions of size. No state is
 * kept, so every call paints afresh.
 */
#include "app/view/Symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/view/StatusMark.h"

namespace pennik {

namespace {

// Adding 0.5 before the cast rounds to the nearest pixel: 15 points at scale 1.25 give 18.75, so
// 19 pixels. The pixel ratio must be set before a painter opens, since that is what lets callers
// draw in points.
QPixmap canvas(int size, qreal scale) {
    QPixmap pixmap(static_cast<int>(size * scale + 0.5), static_cast<int>(size * scale + 0.5));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap Symbols::checkmarkCircle(int size, QColor colour, qreal scale) {
    QPixmap pixmap = canvas(size, scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QPainterPath check;
    check.moveTo(size * 0.28, size * 0.52);
    check.lineTo(size * 0.44, size * 0.68);
    check.lineTo(size * 0.73, size * 0.35);
    p.setPen(QPen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
    return pixmap;
}

QPixmap Symbols::exclamationTriangle(int size, QColor colour, qreal scale) {
    QPixmap pixmap = canvas(size, scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(size / 2.0, size * 0.08);
    triangle.lineTo(size * 0.96, size * 0.9);
    triangle.lineTo(size * 0.04, size * 0.9);
    triangle.closeSubpath();
    // The outline in the fill's colour rounds the corners and adds 0.04 of size all round, which
    // takes the base from 0.04–0.96 out to the full width.
    p.setPen(QPen(colour, size * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(triangle);
    p.setPen(QPen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size / 2.0, size * 0.38), QPointF(size / 2.0, size * 0.6));
    p.drawPoint(QPointF(size / 2.0, size * 0.76));
    return pixmap;
}

QPixmap Symbols::appIcon(int size, qreal scale) {
    QPixmap pixmap = canvas(size, scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, QColor(82, 148, 255));
    fill.setColorAt(1, QColor(36, 99, 235));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const qreal r = size * 0.225;
    p.drawRoundedRect(QRectF(0, 0, size, size), r, r);
    // The mark fills 0.62 of the square, leaving 0.19 on either side. It is rendered at the final
    // pixel density: size 64 at scale 2 gives 2.204 × 2, or 79 pixels for 18 units, so drawing it
    // hardly resamples.
    const qreal markScale = size * 0.62 / StatusMark::kSize;
    p.translate(size * 0.19, size * 0.19);
    p.scale(markScale, markScale);
    p.drawImage(QRectF(0, 0, StatusMark::kSize, StatusMark::kSize),
                StatusMark::image(Qt::white, false, markScale * scale));
    return pixmap;
}

}  // namespace pennik
