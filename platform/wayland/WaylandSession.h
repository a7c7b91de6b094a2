#pragma once

#include <functional>
#include <memory>
#include <string>

#include "desktop/Desktop.h"
#include "desktop/ImageCache.h"
#include "platform/Overlay.h"
#include "platform/Platform.h"

namespace pennik {

class WaylandKeySource;

// The real desktop on a Wayland compositor that lets a client list and switch windows
// (foreign-toplevel management) and put a surface above them (layer shell): every outside
// component, handed out as a Platform the way X11Desktop hands out its own. Main builds it
// once, on the main thread, with the dispatch of its event loop.
class WaylandSession {
  public:
    struct Options {
        std::string display;        // empty: $WAYLAND_DISPLAY
        std::string configFolder;   // the settings file's; empty: $XDG_CONFIG_HOME/pennik
        std::string autostartHome;  // where autostart/ lives; empty: $XDG_CONFIG_HOME
        std::string executable;     // what the login item starts; empty: this program
    };

    // Nothing when the compositor cannot be reached or lacks what a switcher needs; `why`
    // then says which in one line ("the compositor offers no zwlr_foreign_toplevel_manager_v1
    // ...").
    static std::unique_ptr<WaylandSession> open(Dispatch& dispatch, Options options = {},
                                                std::string* why = nullptr);
    virtual ~WaylandSession() = default;

    virtual Platform platform() = 0;
    // The toolkit's device pixels per point (the sharpest output's), for the icons.
    virtual void setPixelRatio(double ratio) = 0;
    // The desktop seam over the compositor's toplevels; `logSubsystem` files its log lines.
    virtual std::unique_ptr<Desktop> makeDesktop(ImageCache& images, std::string logSubsystem) = 0;
    // Where the panel shows its picture.
    virtual Overlay& overlay() = 0;
    // The keyboard while a list is open, and the compositor binding's requests to open one.
    virtual WaylandKeySource& keys() = 0;
    // Called on the main thread once when the compositor goes away; whether it is gone.
    virtual void onLost(std::function<void()> lost) = 0;
    virtual bool gone() = 0;
};

}  // namespace pennik
