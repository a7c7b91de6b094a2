#pragma once

#include <QAccessibleWidget>

namespace pennik {

class TileView;

// A tile as assistive technology sees it: a button named "app, title" whose press picks the
// window, its badge as the description. The switcher's selection is both its selected state
// and, while the panel shows, its focus: the keyboard focus stays where the key tap needs it,
// but a screen reader follows the selection.
class TileAccessible : public QAccessibleWidget {
  public:
    explicit TileAccessible(TileView* tile);
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Makes Qt use this interface for every tile; once is enough.
    static void install();
};

}  // namespace pennik
