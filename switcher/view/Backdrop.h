#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace pennik {

// The panel's backdrop: a translucent dark rounded rectangle (radius 14) with
// a 1-point gray border at alpha 0.35. Where the window system blurs or
// shadows translucent windows it does so behind this; it draws no blur itself,
// and is filled nearly opaque where nothing would blur (see Compositing).
class Backdrop : public QWidget {
  public:
    static constexpr double kRadius = 14;
    static const QColor kFill;
    static const QColor kBorder;
    // Under a compositor that blurs nothing behind: the windows there would read through the
    // tiles at kFill's alpha.
    static const QColor kOpaqueFill;

    // A hidden backdrop lets its drawing go after this long: switches in a row reuse it, the
    // idle hours that follow do not keep a panel's worth of pixels.
    static constexpr int kKeepHiddenMs = 1000;

    explicit Backdrop(QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    const QColor& fill() const { return fill_; }

    // Whether the drawn shape is kept, for tests.
    bool holdsDrawing() const { return !drawn_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The rounded shape drawn once per size: filling it costs milliseconds on a large panel,
    // copying it a fraction of one.
    QPixmap drawn_;
    QTimer letGo_;
    QColor fill_ = kFill;
};

}  // namespace pennik
