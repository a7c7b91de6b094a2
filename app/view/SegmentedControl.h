#pragma once

#include <QButtonGroup>
#include <QString>
#include <QWidget>
#include <functional>

namespace pennik {

// A row of joined, mutually exclusive segments; one is selected.
class SegmentedControl : public QWidget {
  public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    void addSegment(const QString& text, const QString& name);
    void setSelected(int index);
    int selected() const { return group_.checkedId(); }
    // The user picked a segment.
    std::function<void(int)> onSelect;

  private:
    QButtonGroup group_;
};

}  // namespace pennik
