#pragma once

#include <QColor>
#include <QPixmap>

namespace pennik {

// The few system symbols and images the settings window shows, drawn here
// because this desktop has no symbol font of the platform's.
class Symbols {
  public:
    static QColor green() { return QColor(40, 167, 69); }
    static QColor orange() { return QColor(255, 149, 0); }

    // "checkmark.circle.fill": a filled circle with the check cut out.
    static QPixmap checkmarkCircle(int size, QColor colour, qreal scale);
    // "exclamationmark.triangle.fill".
    static QPixmap exclamationTriangle(int size, QColor colour, qreal scale);
    // The application icon: the status mark in white on a rounded blue square.
    static QPixmap appIcon(int size, qreal scale);
};

}  // namespace pennik
