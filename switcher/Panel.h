#pragma once

#include <cstdint>
#include <functional>

#include "platform/Image.h"
#include "switcher/PanelModel.h"

namespace pennik {

// The switcher's floating window, as the controller sees it. Everything it
// shows is decided beforehand in a PanelModel; an implementation only renders
// it (the Qt panel in the program, a recorder in tests). Main thread only.
class Panel {
  public:
    virtual ~Panel() = default;

    // Rebuild the tiles (reusing them by window id), size and place the panel.
    virtual void draw(const PanelModel& model) = 0;
    // The list is open and about to be shown with this model: get what draw() and present()
    // need ready beforehand, without showing anything, so that showing it is quick. Nothing
    // by default.
    virtual void prepare(const PanelModel&) {}
    virtual bool isVisible() const = 0;
    // Order front without activating the application. (Clicks outside the
    // panel are the switcher's own watch, through the platform's mouse monitor.)
    virtual void present() = 0;
    // Shown: above every window again (a window manager that starts frames the windows over
    // it). Nothing by default.
    virtual void keepInFront() {}
    // Order out and drop every tile.
    virtual void hide() = 0;
    // Highlight the tile at `index` only; a valid one is scrolled into view
    // with PanelModel::scrollTarget of its frame.
    virtual void select(int index) = 0;
    // A thumbnail for the listed tile of this window.
    virtual void setImage(std::uint32_t id, const Image& image) = 0;
};

}  // namespace pennik
