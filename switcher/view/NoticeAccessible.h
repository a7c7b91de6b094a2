#pragma once

#include <QAccessibleWidget>

class QLabel;

namespace pennik {

// A line of the panel that stands in for the tiles when there are none ("no window found"):
// static text named by what it says, and the focus while it shows, so that a screen reader
// reads it where it would have read the selected tile.
class NoticeAccessible : public QAccessibleWidget {
  public:
    explicit NoticeAccessible(QLabel* label);
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    // Marks the label as such a line and makes Qt use this interface for it.
    static void mark(QLabel& label);
};

}  // namespace pennik
