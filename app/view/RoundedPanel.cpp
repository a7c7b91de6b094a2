/*
 * Paints one antialiased, borderless rounded rectangle over the widget's whole area at every
 * repaint; child widgets draw on top of it.
 */
#include "app/view/RoundedPanel.h"

#include <QPainter>

namespace pennik {

RoundedPanel::RoundedPanel(QColor fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

}  // namespace pennik
