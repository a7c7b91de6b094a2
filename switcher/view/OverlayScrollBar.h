#pragma once

#include <QWidget>

class QScrollBar;

namespace pennik {

// A thin scroll bar that floats over the right edge of the content instead
// of taking room beside it, shown only while the content scrolls. It follows
// (and drives) the scroll area's own, hidden, vertical bar.
class OverlayScrollBar : public QWidget {
  public:
    static constexpr int kWidth = 11;

    OverlayScrollBar(QScrollBar* source, QWidget* parent);
    // The thumb's rectangle in this widget; empty while nothing scrolls.
    QRect thumb() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void follow();
    void moveTo(double y);

    QScrollBar* source_;
    double grab_ = 0;  // where in the thumb the press landed
};

}  // namespace pennik
