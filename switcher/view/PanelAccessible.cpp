/*
 * Reports the panel's window to assistive technology as active whenever it is visible. The factory
 * answers for Backdrop objects and returns null for others, which leaves them to Qt's other
 * factories.
 */
#include "switcher/view/PanelAccessible.h"

#include "switcher/view/Backdrop.h"

namespace pennik {

PanelAccessible::PanelAccessible(Backdrop* window)
    : QAccessibleWidget(window, QAccessible::Window) {}

QAccessible::State PanelAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.active = widget()->isVisible();
    return s;
}

void PanelAccessible::install() {
    // The static initializer runs once, so repeated calls install one factory.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* window = dynamic_cast<Backdrop*>(object)) return new PanelAccessible(window);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

}  // namespace pennik
