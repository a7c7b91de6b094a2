#include "platform/x11/X11Desktop.h"

#include <unistd.h>

namespace pennik {

std::int32_t X11Desktop::Process::processIdentifier() {
    return static_cast<std::int32_t>(getpid());
}

std::unique_ptr<X11Desktop> X11Desktop::open(Parts parts, const char* display, std::string* why) {
    auto connection = X11Connection::open(parts.dispatch, display);
    if (!connection) {
        if (why) *why = "cannot open the X display";
        return nullptr;
    }
    if (why && !connection->extensions().composite)
        *why = "the X server has no Composite extension: window images are off";
    return std::unique_ptr<X11Desktop>(new X11Desktop(parts, std::move(connection)));
}

X11Desktop::X11Desktop(Parts parts, std::unique_ptr<X11Connection> connection)
    : parts_(std::move(parts)), connection_(std::move(connection)) {
    clients_ = std::make_unique<X11Clients>(*connection_);
    actions_ = std::make_unique<X11Actions>(*clients_);
    watcher_ = std::make_unique<X11Watcher>(*clients_, parts_.dispatch);
    entries_ = std::make_unique<X11DesktopEntries>();
    workspace_ =
        std::make_unique<X11Workspace>(*watcher_, *clients_, *actions_, parts_.dispatch, *entries_,
                                       parts_.log, process_.processIdentifier());
    Application& application = parts_.application;
    workspace_->selfPolicy = [&application] { return application.activationPolicy(); };
    accessibility_ =
        std::make_unique<X11Accessibility>(*clients_, *actions_, *watcher_, *workspace_);
    accessibility_->keyGrabAvailable = parts_.keyGrabAvailable;
    windowServer_ = std::make_unique<X11WindowServer>(*clients_);
    symbols_ = std::make_unique<X11Symbols>(*clients_, *actions_);
    capture_ = std::make_unique<X11ScreenCapture>(*clients_, *watcher_, parts_.dispatch);
}

// The members go in reverse order: the connection, and with it the event
// pump, last. Background jobs must have ended (main drains the dispatch first).
X11Desktop::~X11Desktop() = default;

Platform X11Desktop::platform() {
    return Platform{parts_.dispatch,   parts_.defaults, parts_.bundle,     parts_.log,
                    *accessibility_,   *windowServer_,  *workspace_,       process_,
                    parts_.sound,      *symbols_,       parts_.keys,       *capture_,
                    parts_.screens,    parts_.mouse,    parts_.loginItems, notifications_,
                    parts_.application};
}

}  // namespace pennik
