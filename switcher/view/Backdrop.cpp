#include "switcher/view/Backdrop.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace pennik {

const QColor Backdrop::kFill(28, 28, 30, 222);
const QColor Backdrop::kBorder(128, 128, 128, 89);  // gray at 0.35
// At 0.97 a white window behind lifts the fill by 7 levels: the tiles read as on a solid panel.
const QColor Backdrop::kOpaqueFill(28, 28, 30, 247);

void Backdrop::setFill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    drawn_ = QPixmap();
    update();
}

Backdrop::Backdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The HUD material is dark: everything on it resolves dark colours.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(28, 28, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);
    letGo_.setSingleShot(true);
    letGo_.setInterval(kKeepHiddenMs);
    QObject::connect(&letGo_, &QTimer::timeout, this, [this] { drawn_ = QPixmap(); });
}

void Backdrop::hideEvent(QHideEvent*) {
    letGo_.start();
}

void Backdrop::showEvent(QShowEvent*) {
    letGo_.stop();
}

void Backdrop::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    // Kept off screen, the window is seen only through its renders (see TileView).
    QBackingStore* store = window()->backingStore();
    if (store && target == store->paintDevice() && window()->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (drawn_.size() != pixels || drawn_.devicePixelRatio() != ratio) {
        drawn_ = QPixmap(pixels);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
        QPainter on(&drawn_);
        on.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The border lies inside the bounds, as a layer's does.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5,
                             kRadius - 0.5);
        on.fillPath(shape, fill_);
        on.setPen(QPen(kBorder, 1));
        on.drawPath(shape);
    }
    // What was there goes: the window is translucent, and only what this draws may show.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(event->region());
    p.drawPixmap(0, 0, drawn_);
}

}  // namespace pennik
