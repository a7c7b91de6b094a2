/*
 * Builds a row of checkable buttons in an exclusive group, where a button's id is its position
 * counted from 0. A user's click reaches onSelect through the group's idClicked signal.
 * setSelected() checks a button without that signal, so showing a stored choice calls nothing
 * back.
 */
#include "app/view/SegmentedControl.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace pennik {

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_.setExclusive(true);
    setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid rgba(0,0,0,60); background: rgba(0,0,0,14);"
                       " padding: 3px 0; margin: 0; }"
                       "QPushButton:checked { background: white; border-color: rgba(0,0,0,90); }"
                       "QPushButton[first=\"true\"] { border-top-left-radius: 6px;"
                       " border-bottom-left-radius: 6px; }"
                       "QPushButton[last=\"true\"] { border-top-right-radius: 6px;"
                       " border-bottom-right-radius: 6px; }"));
    QObject::connect(&group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onSelect) onSelect(id);
    });
}

void SegmentedControl::addSegment(const QString& text, const QString& name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int index = static_cast<int>(group_.buttons().size());
    button->setProperty("first", index == 0);
    // Only the two ends have rounded corners. Adding a second segment takes "last" from button 0,
    // which keeps "first"; for the first segment the lookup of id -1 finds no button.
    if (auto* previous = group_.button(index - 1)) {
        previous->setProperty("last", false);
    }
    button->setProperty("last", true);
    group_.addButton(button, index);
    layout()->addWidget(button);
    // Properties feed the style sheet only when it is applied again.
    setStyleSheet(styleSheet());
}

void SegmentedControl::setSelected(int index) {
    // An index without a button leaves the selection as it was.
    if (auto* button = group_.button(index)) button->setChecked(true);
}

}  // namespace pennik
