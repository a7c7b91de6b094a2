/*
 * Builds the components behind one X display and hands them to the rest of the program. open()
 * connects first and returns null if that fails; the constructor then wires the parts to the
 * connection, the dispatch, the log and one another. platform() and makeDesktop() only bundle
 * parts that already exist. A process-wide hook, independent of any instance, covers Xlib losing
 * its display.
 */
#include "platform/x11/X11Desktop.h"

#include <X11/Xlib.h>

#include <atomic>

namespace pennik {

namespace {

// Xlib passes its error handler nothing but the Display, so the function to run has to be kept in
// a global.
std::atomic<void (*)()> xlibFatal{nullptr};

int onXlibIOError(Display*) {
    if (auto handler = xlibFatal.load()) handler();
    return 0;  // Xlib exits
}

}  // namespace

void X11Desktop::onXlibFatalError(void (*handler)()) {
    xlibFatal = handler;
    // Stored first, so the hook finds the new handler once it is installed. Null puts Xlib's
    // default handler back.
    XSetIOErrorHandler(handler ? &onXlibIOError : nullptr);
}

std::unique_ptr<X11Desktop> X11Desktop::open(Dispatch& dispatch, Options options,
                                             std::string* why) {
    auto connection =
        X11Connection::open(dispatch, options.display.empty() ? nullptr : options.display.c_str());
    if (!connection) {
        if (why) *why = "cannot open the X display";
        return nullptr;
    }
    // Here `why` is filled although opening succeeds: callers must test the returned pointer, not
    // the text.
    if (why && !connection->extensions().composite)
        *why = "the X server has no Composite extension: window images are off";
    // std::make_unique cannot reach the private constructor.
    return std::unique_ptr<X11Desktop>(
        new X11Desktop(dispatch, std::move(options), std::move(connection)));
}

X11Desktop::X11Desktop(Dispatch& dispatch, Options options,
                       std::unique_ptr<X11Connection> connection)
    : dispatch_(dispatch), connection_(std::move(connection)) {
    X11Connection& conn = *connection_;
    actionConnection_ =
        X11Connection::open(dispatch_, options.display.empty() ? nullptr : options.display.c_str());
    defaults_ = std::make_unique<FileDefaults>(log_, options.configFolder);
    bundle_ = std::make_unique<LinuxBundleInfo>();
    sound_ = std::make_unique<X11Sound>(conn);
    keys_ = std::make_unique<X11KeySource>(log_, options.display);
    screens_ = std::make_unique<X11Screens>(conn);
    mouse_ = std::make_unique<X11MouseMonitor>(conn, dispatch_);
    loginItems_ = std::make_unique<XdgLoginItems>(
        log_, options.executable.empty() ? LinuxProcess::executablePath() : options.executable,
        options.autostartHome);
    application_ = std::make_unique<LinuxApplication>(log_);
    apps_ = std::make_unique<ProcApps>(dispatch_, log_);

    // X11Clients comes before the actions, the model and the capture, which dereference it here;
    // the capture also needs the model.
    clients_ = std::make_unique<X11Clients>(conn);
    actions_ = std::make_unique<X11Actions>(*clients_, actionConnection_.get());
    model_ = std::make_unique<X11ClientModel>(conn, *clients_);
    entries_ = std::make_unique<DesktopEntries>();
    trust_ = std::make_unique<X11Trust>(conn);
    capture_ = std::make_unique<X11ScreenCapture>(*clients_, *model_, dispatch_);
    // The undo file sits in the settings folder: a configFolder of "/tmp/p" gives
    // "/tmp/p/window-manager-undo".
    const std::string folder =
        options.configFolder.empty() ? FileDefaults::defaultFolder() : options.configFolder;
    X11WindowManagerKeys::Options wm;
    wm.display = options.display;
    wm.undoPath = folder + "/window-manager-undo";
    windowManager_ = std::make_unique<X11WindowManagerKeys>(std::move(wm));
}

// The members go in reverse order: the connection, and with it the event
// pump, last but the log.
X11Desktop::~X11Desktop() = default;

Platform X11Desktop::platform() {
    return Platform{dispatch_,      *defaults_,     *bundle_,      log_,
                    *trust_,        *apps_,         process_,      *sound_,
                    *keys_,         *capture_,      *screens_,     *mouse_,
                    *loginItems_,   notifications_, *application_, DesktopWords::pc(),
                    *windowManager_};
}

}  // namespace pennik

namespace pennik {

// The screens change at once; makeDesktop() reads the stored value, so set the ratio before
// calling it.
void X11Desktop::setPixelRatio(double ratio) {
    pixelRatio_ = ratio;
    screens_->setPixelRatio(ratio);
}

std::unique_ptr<Desktop> X11Desktop::makeDesktop(ImageCache& images, std::string logSubsystem) {
    // The keyTime lambda below captures this reference, so it must not be called once this
    // X11Desktop is gone.
    X11KeySource& keys = *keys_;
    return std::make_unique<X11Windows>(X11Windows::Parts{
        .connection = *connection_,
        .clients = *clients_,
        .model = *model_,
        .actions = *actions_,
        .sound = *sound_,
        .entries = *entries_,
        .images = images,
        .log = log_,
        .logSubsystem = std::move(logSubsystem),
        .selfPid = process_.processIdentifier(),
        .selfName = "펜닉",
        .keyTime = [&keys] { return keys.lastKeyTime(); },
        .pixelRatio = pixelRatio_,
        .screens = screens_.get(),
    });
}

}  // namespace pennik
