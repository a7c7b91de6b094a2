/*
 * Sets up a checkable button of fixed size and paints it from its checked, enabled and focus
 * states, leaving clicks and toggling to QAbstractButton.
 */
#include "app/view/ToggleSwitch.h"

#include <QPainter>

namespace pennik {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the knob's and focus ring's strokes from being cut at the
    // widget's edge.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? QColor(52, 199, 89) : QColor(120, 120, 128, 80);
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    // The knob, with a faint edge so it reads on the light track.
    const qreal d = track.height() - 4;
    // At 38 × 22 the track runs from 0.5 to 37.5 and the knob is 17 wide, so its left edge is at
    // 18.5 when on and 2.5 when off.
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.drawRoundedRect(track, radius, radius);
    }
}

}  // namespace pennik
