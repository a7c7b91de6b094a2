#pragma once

#include <QPixmap>
#include <QWidget>

namespace pennik {

// The panel's backdrop: a translucent dark rounded rectangle (radius 14) with
// a 1-point gray border at alpha 0.35. Where the window system blurs or
// shadows translucent windows it does so behind this; it draws no blur itself.
class Backdrop : public QWidget {
  public:
    static constexpr double kRadius = 14;
    static const QColor kFill;
    static const QColor kBorder;

    explicit Backdrop(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The rounded shape drawn once per size: filling it costs milliseconds on a large panel,
    // copying it a fraction of one.
    QPixmap drawn_;
};

}  // namespace pennik
