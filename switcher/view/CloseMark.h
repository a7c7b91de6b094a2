#pragma once

#include <QColor>
#include <QWidget>

namespace pennik {

// The tile's close mark: an × drawn at 11 points, semibold, on a rounded
// square that turns red under the pointer. It takes no clicks itself: the
// tile decides, with its margin around the mark.
class CloseMark : public QWidget {
  public:
    static constexpr const char* kDescription = "창 닫기";

    explicit CloseMark(QWidget* parent);
    void setColours(QColor tint, QColor background);
    QColor tint() const { return tint_; }
    QColor background() const { return background_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor tint_;
    QColor background_ = Qt::transparent;
};

}  // namespace pennik
