#pragma once

#include <QColor>
#include <QWidget>

namespace pennik {

// A plain container on a filled rounded rectangle: section bodies and banners.
class RoundedPanel : public QWidget {
  public:
    RoundedPanel(QColor fill, qreal radius, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    qreal radius_;
};

}  // namespace pennik
