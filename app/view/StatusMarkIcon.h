#pragma once

#include <QColor>
#include <QIconEngine>
#include <functional>
#include <utility>

namespace pennik {

// The status mark as an icon that draws itself at whatever size and pixel ratio a tray asks
// for, so that a 2× tray or an odd slot size gets the outlines at its own pixels instead of a
// fixed bitmap enlarged or squeezed.
class StatusMarkIcon : public QIconEngine {
  public:
    // `colour` is asked at each drawing: a tray that comes later, or another one, may ask
    // for another colour than the one there was when the icon was set.
    StatusMarkIcon(std::function<QColor()> colour, bool warning)
        : colour_(std::move(colour)), warning_(warning) {}
    StatusMarkIcon(QColor colour, bool warning)
        : StatusMarkIcon([colour] { return colour; }, warning) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QIconEngine* clone() const override { return new StatusMarkIcon(colour_, warning_); }
    QString key() const override { return QStringLiteral("pennik-status-mark"); }

    // The mark centred in `pixels`, at `ratio` device pixels per point.
    static QImage render(QSize pixels, qreal ratio, QColor colour, bool warning);

  private:
    std::function<QColor()> colour_;
    bool warning_;
};

}  // namespace pennik
