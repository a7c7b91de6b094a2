/*
 * Presents marked labels to assistive technology as read-only static text, named by whatever the
 * label currently shows. A factory picks them out by a dynamic property and returns null for other
 * objects, which leaves those to Qt's other factories.
 */
#include "switcher/view/NoticeAccessible.h"

#include <QLabel>

namespace pennik {

namespace {

constexpr const char* kMark = "pennikNotice";

}  // namespace

NoticeAccessible::NoticeAccessible(QLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText) {}

QString NoticeAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return static_cast<const QLabel*>(widget())->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State NoticeAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.focusable = true;
    // Follows visibility, not keyboard focus.
    s.focused = widget()->isVisible();
    return s;
}

// Qt caches an object's interface, so mark a label before anything asks for its own.
void NoticeAccessible::mark(QLabel& label) {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* label = qobject_cast<QLabel*>(object);
            if (label && label->property(kMark).toBool()) return new NoticeAccessible(label);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
    label.setProperty(kMark, true);
}

}  // namespace pennik
