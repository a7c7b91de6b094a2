#pragma once

#include <functional>
#include <memory>

#include "desktop/Desktop.h"
#include "desktop/ImageCache.h"
#include "input/KeyTap.h"
#include "platform/Platform.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "switcher/Panel.h"
#include "switcher/Switcher.h"
#include "switcher/Thumbnails.h"

namespace pennik {

// The program's shared instances, built once from one platform in the order
// they depend on each other and kept for the whole run. The panel is the
// caller's: the Qt panel in the application, a recorder in tests. The
// platform and the panel outlive the program. The desktop is made by the
// caller's maker from the parts built before it: main picks which.
class Program {
  public:
    using DesktopMaker =
        std::function<std::unique_ptr<Desktop>(const Prefs&, AppLog&, ImageCache&)>;
    Program(const Platform& platform, Panel& panel, const DesktopMaker& makeDesktop);
    ~Program();  // shuts down first
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // What launching does once the Accessibility permission is granted: wire
    // the switcher, run the key tap, start watching the desktop. True when the
    // tap runs.
    bool launch();

    // The end of the run, on the main thread: the tap stops, the list closes,
    // every timer and delayed task is cancelled, no background job starts any
    // more and the running ones are waited for, so that nothing uses these
    // instances once they are gone. The platform's dispatch serves nobody
    // afterwards: this is the last thing before the event loop ends. Calling
    // it again does nothing.
    void shutdown();

    Platform platform;
    Prefs prefs;
    AppLog log;
    ImageCache images;

  private:
    std::unique_ptr<Desktop> desktop_;

  public:
    Desktop& desktop() { return *desktop_; }
    Thumbnails thumbnails;
    KeyTap tap;
    Switcher switcher;
};

}  // namespace pennik
