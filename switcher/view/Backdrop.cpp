#include "switcher/view/Backdrop.h"

#include <QPainter>
#include <QPainterPath>

namespace pennik {

const QColor Backdrop::kFill(28, 28, 30, 222);
const QColor Backdrop::kBorder(128, 128, 128, 89);  // gray at 0.35

Backdrop::Backdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The HUD material is dark: everything on it resolves dark colours.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(28, 28, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);
}

void Backdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath shape;
    // The border lies inside the bounds, as a layer's does.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5,
                         kRadius - 0.5);
    p.fillPath(shape, kFill);
    p.setPen(QPen(kBorder, 1));
    p.drawPath(shape);
}

}  // namespace pennik
