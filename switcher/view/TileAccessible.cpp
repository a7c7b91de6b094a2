/*
 * Presents a tile to assistive technology as a button whose state mirrors the switcher's
 * selection. Its one named action goes to the tile's accessibilityPress(), and other names go to
 * the base class. The casts of widget() hold because the constructor takes only a TileView.
 */
#include "switcher/view/TileAccessible.h"

#include "switcher/view/TileView.h"

namespace pennik {

TileAccessible::TileAccessible(TileView* tile) : QAccessibleWidget(tile, QAccessible::Button) {}

QAccessible::State TileAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    const auto* tile = static_cast<const TileView*>(widget());
    s.selectable = true;
    s.selected = tile->isSelected();
    s.focusable = true;
    // Follows the selection, not Qt's keyboard focus; a hidden tile stays selected but is not
    // focused.
    s.focused = tile->isSelected() && tile->isVisible();
    return s;
}

QStringList TileAccessible::actionNames() const {
    return {pressAction()};
}

void TileAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction())
        static_cast<TileView*>(widget())->accessibilityPress();
    else
        QAccessibleWidget::doAction(actionName);
}

void TileAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            // Null for other objects lets Qt ask its other factories.
            if (auto* tile = dynamic_cast<TileView*>(object)) return new TileAccessible(tile);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

}  // namespace pennik
