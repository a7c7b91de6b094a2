#pragma once

#include <QAccessibleWidget>

namespace pennik {

class TileView;

// A tile as assistive technology sees it: a button named "app, title" whose
// press picks the window.
class TileAccessible : public QAccessibleWidget {
  public:
    explicit TileAccessible(TileView* tile);
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Makes Qt use this interface for every tile; once is enough.
    static void install();
};

}  // namespace pennik
