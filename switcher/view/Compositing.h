#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace pennik {

// What the X11 compositing manager offers the panel. With one running (an owner of
// _NET_WM_CM_S<screen>) a translucent window shows what is behind it; the panel asks for it
// blurred where the manager says it can (_KDE_NET_WM_BLUR_BEHIND_REGION in _NET_SUPPORTED, or
// a root window property of that name, as kwin's blur effect announces itself),
// and is drawn nearly opaque where it cannot, so that windows behind do not show through the
// tiles. Without a compositor the alpha is not used at all. Main thread, Qt's connection.
class Compositing {
  public:
    struct State {
        bool composited = false;
        bool blurBehind = false;
        friend bool operator==(const State&, const State&) = default;
    };

    // One round trip; nothing composited off X11.
    static State read();
    // Asks for the window's rounded shape (at its device pixels) blurred behind, or takes the
    // request back. The window must have been made (winId).
    static void askBlur(QWidget& window, bool blur, double radius);

    // The rounded rectangle as rectangles in device pixels: whole rows in the middle, steps
    // at the corners no wider than the curve, so that nothing outside the shape is blurred.
    static std::vector<QRect> roundedRegion(QSize pixels, double radius);
};

}  // namespace pennik
