#include "app/view/StatusMarkIcon.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "app/view/StatusMark.h"

namespace pennik {

QImage StatusMarkIcon::render(QSize pixels, qreal ratio, QColor colour, bool warning) {
    if (pixels.isEmpty() || !(ratio > 0)) return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    const qreal side = std::min(pixels.width(), pixels.height()) / ratio;
    p.translate((pixels.width() / ratio - side) / 2, (pixels.height() / ratio - side) / 2);
    p.scale(side / StatusMark::kSize, side / StatusMark::kSize);
    StatusMark::draw(p, colour, warning);
    return image;
}

void StatusMarkIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
    // Drawn apart and copied in: the warning sign clears round itself, which on the tray's
    // own surface would clear the background it copied there.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::lround(rect.width() * ratio)),
                       static_cast<int>(std::lround(rect.height() * ratio)));
    painter->drawImage(QRectF(rect), render(pixels, ratio, colour_(), warning_));
}

QPixmap StatusMarkIcon::pixmap(const QSize& size, QIcon::Mode, QIcon::State) {
    return QPixmap::fromImage(render(size, 1, colour_(), warning_));
}

QPixmap StatusMarkIcon::scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) {
    // The toolkit asks with `size` already in device pixels.
    return QPixmap::fromImage(render(size, scale, colour_(), warning_));
}

}  // namespace pennik
