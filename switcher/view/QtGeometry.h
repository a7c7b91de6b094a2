#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include "core/Geometry.h"

namespace pennik {

// The one place where the program's coordinates meet the toolkit's. Qt's
// global coordinates start at the top left of the first screen with y down;
// the program's screen coordinates start at its bottom left with y up.
// Frames are snapped to whole points by their edges, so neighbouring frames
// stay neighbours.
namespace QtGeometry {

// A frame in screen coordinates to Qt's global coordinates.
QRect fromScreen(const Rect& frame, double firstScreenHeight);
// A point in Qt's global coordinates to screen coordinates.
Point toScreen(QPointF global, double firstScreenHeight);
// A frame measured from the bottom of a container of this height to one from its top.
QRect fromBottom(const Rect& frame, double containerHeight);
// A frame that already runs top-down (content and tile coordinates).
QRect fromTopDown(const Rect& frame);
QRectF exact(const Rect& frame);

}  // namespace QtGeometry
}  // namespace pennik
