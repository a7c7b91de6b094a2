#pragma once

#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "platform/Overlay.h"

namespace pennik {

// The pointer on the picture of a window kept off screen, handed to that window's widgets as
// the window system's pointer would reach them: enter and leave as it crosses widgets, moves
// to those that track the mouse, the press and everything up to the last release to the widget
// it landed on, the wheel to the widget under it and on up to one that scrolls. The toolkit's
// own routing is no help here: it asks the screens which window lies under the pointer, and
// this one lies on none. Main thread only.
class WidgetPointer {
  public:
    explicit WidgetPointer(QWidget& window) : window_(&window) {}

    // `event.at` is in points from the window's top-left corner.
    void deliver(const Overlay::Pointer& event);
    // Forgets where the pointer was, without telling anyone: the picture went.
    void reset();

    // The widget the pointer is in, for tests; null while it is outside.
    QWidget* under() const { return under_; }

  private:
    QWidget* widgetAt(QPointF at) const;
    // Leaves the widgets from the one it was in up to where they share a parent with `to`, then
    // enters the ones down to `to` (null: leaves all of them).
    void cross(QWidget* to, QPointF at);
    void mouse(QEvent::Type type, QWidget* target, QPointF at, Qt::MouseButton button);
    void wheel(QWidget* target, QPointF at, double delta);

    QPointer<QWidget> window_;
    QPointer<QWidget> under_;
    QPointer<QWidget> pressed_;  // takes every event while a button is down
    Qt::MouseButtons buttons_;
};

}  // namespace pennik
