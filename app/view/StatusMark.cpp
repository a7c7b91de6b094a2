#include "app/view/StatusMark.h"

#include <QPainter>

namespace pennik {

namespace {

// The mark is specified from its bottom left; Qt draws from the top left.
constexpr qreal flip(qreal y) {
    return StatusMark::kSize - y;
}

constexpr qreal kLine = 1.7;

}  // namespace

QPainterPath StatusMark::frame() {
    QPainterPath path;
    path.addRoundedRect(QRectF(1.9, flip(2.9 + 9), 11.4, 9), 2.7, 2.7);
    return path;
}

QPainterPath StatusMark::dot() {
    QPainterPath path;
    path.addEllipse(QRectF(4.4, flip(7.3 + 2.4), 2.4, 2.4));
    return path;
}

QPainterPath StatusMark::arrow() {
    // Toward the corner at (16.2, 15.1), rounded there with radius 2.7, then down.
    constexpr qreal r = 2.7, cornerX = 16.2, cornerY = flip(15.1);
    QPainterPath path(QPointF(5.4, flip(15.1)));
    path.lineTo(cornerX - r, cornerY);
    path.arcTo(QRectF(cornerX - 2 * r, cornerY, 2 * r, 2 * r), 90, -90);
    path.lineTo(cornerX, flip(6.2));
    return path;
}

QImage StatusMark::image(const QColor& colour, bool warning, qreal scale) {
    const int pixels = static_cast<int>(kSize * scale + 0.5);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    draw(p, colour, warning);
    return image;
}

void StatusMark::draw(QPainter& p, const QColor& colour, bool warning) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, kLine);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    p.drawPath(frame());
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawPath(arrow());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(dot());
    if (warning) {
        // The orange "⚠︎", drawn rather than typeset so that it reads at tray
        // sizes in any font, with a clear margin against the frame's line.
        QPainterPath sign;
        sign.moveTo(13.25, 7.2);
        sign.lineTo(18, 17.2);
        sign.lineTo(8.5, 17.2);
        sign.closeSubpath();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::black);
        p.drawPath(sign);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QColor orange(255, 149, 0);
        p.setPen(QPen(orange, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(orange);
        p.drawPath(sign);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13.25, 10.6), QPointF(13.25, 13.4));
        p.drawPoint(QPointF(13.25, 15.5));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.restore();
}

}  // namespace pennik
