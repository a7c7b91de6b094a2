#pragma once

#include <QAccessibleWidget>

namespace pennik {

class Backdrop;

// The panel's window as assistive technology sees it: a window, active while it shows. It never
// takes the keyboard focus (the key tap holds the keyboard), yet it is the window the user is
// working in while the list is open, and screen readers speak only what happens in the active
// window.
class PanelAccessible : public QAccessibleWidget {
  public:
    explicit PanelAccessible(Backdrop* window);
    QAccessible::State state() const override;

    // Makes Qt use this interface for the panel's window; once is enough.
    static void install();
};

}  // namespace pennik
