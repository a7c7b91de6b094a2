#pragma once

#include <QAbstractButton>

namespace pennik {

// An on/off switch: a capsule track with a round knob, green when on.
class ToggleSwitch : public QAbstractButton {
  public:
    static constexpr int kWidth = 38;
    static constexpr int kHeight = 22;

    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pennik
