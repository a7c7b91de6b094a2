/*
 * Builds the outside components around one open connection and hands them out as a Platform, a
 * Desktop, an overlay and a key source. open() makes the connection first and creates a session
 * only when that worked, so the session can rely on having one. The constructor then wires the
 * parts together: the toplevels tell the screens which output has the focus, and the loss of the
 * connection is passed on to the owner's callback. The session owns the parts, so what it hands
 * out must not be used after it.
 */
#include "platform/wayland/WaylandSession.h"

#include <algorithm>

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/FileDefaults.h"
#include "platform/linux/LinuxApplication.h"
#include "platform/linux/LinuxBundleInfo.h"
#include "platform/linux/LinuxNotifications.h"
#include "platform/linux/LinuxProcess.h"
#include "platform/linux/ProcApps.h"
#include "platform/linux/SystemLog.h"
#include "platform/linux/XdgLoginItems.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandKeySource.h"
#include "platform/wayland/WaylandMouseMonitor.h"
#include "platform/wayland/WaylandOverlay.h"
#include "platform/wayland/WaylandScreenCapture.h"
#include "platform/wayland/WaylandScreens.h"
#include "platform/wayland/WaylandSound.h"
#include "platform/wayland/WaylandToplevels.h"
#include "platform/wayland/WaylandTrust.h"

namespace pennik {

namespace {

// Every component over one main-side connection; the key source keeps a connection of its
// own for the key tap's thread. The members go in reverse order: the desktop's parts, then
// the connection, last but the log.
class Session : public WaylandSession {
  public:
    // The order matters here: the executable path is settled before the login items take it, the
    // screens exist before the overlay that refers to them, and the toplevels listen before the
    // round trip that brings them.
    Session(Dispatch& dispatch, Options options, std::unique_ptr<WaylandConnection> connection)
        : dispatch_(dispatch), connection_(std::move(connection)) {
        executable_ =
            options.executable.empty() ? LinuxProcess::executablePath() : options.executable;
        defaults_ = std::make_unique<FileDefaults>(log_, options.configFolder);
        sound_ = std::make_unique<WaylandSound>(log_);
        keys_ = std::make_unique<WaylandKeySource>(dispatch_, log_, options.display);
        screens_ = std::make_unique<WaylandScreens>(*connection_);
        loginItems_ = std::make_unique<XdgLoginItems>(log_, executable_, options.autostartHome);
        application_ = std::make_unique<LinuxApplication>(log_);
        apps_ = std::make_unique<ProcApps>(dispatch_, log_);
        // The toplevels come with the round trip: the first list is whole.
        toplevels_.connect(*connection_);
        connection_->roundtrip();
        // Looked up again each time the main screen is asked for, so the answer follows the
        // activation without any event between the two.
        screens_->focusedOutput = [this] { return toplevels_.activatedOutput(); };
        overlay_ = std::make_unique<WaylandOverlay>(*connection_, *screens_);
        connection_->onLost = [this] {
            // Set before the callback runs, so that gone() is already true inside it. Without a
            // registered callback the flag alone records the loss.
            gone_ = true;
            if (lost_) lost_();
        };
        // The entries are read on first use otherwise, on the main thread.
        // The job holds them: it may outlive the session.
        dispatch_.background(QoS::utility, [entries = entries_] { entries->preload(); });
    }

    // Passes the session's own members, each in the place the Platform's fields expect.
    Platform platform() override {
        return Platform{dispatch_,
                        *defaults_,
                        bundle_,
                        log_,
                        trust_,
                        *apps_,
                        process_,
                        *sound_,
                        *keys_,
                        capture_,
                        *screens_,
                        mouse_,
                        *loginItems_,
                        notifications_,
                        *application_,
                        DesktopWords::pc(),
                        NoWindowManagerKeys::shared()};
    }

    // Call it before makeDesktop(), which passes the ratio on; until then it is 1.
    void setPixelRatio(double ratio) override { pixelRatio_ = ratio; }

    std::unique_ptr<Desktop> makeDesktop(ImageCache& images, std::string logSubsystem) override {
        // The toolkit names its windows after the running program's file, up to its first
        // dot (pennik-app beside the launcher), unless told a desktop file name.
        std::vector<std::string> self = {"pennik", "app.pennik.Pennik"};
        // Both names count as the program itself: the file now running and the one the login item
        // starts, which may differ.
        for (const std::string& path : {LinuxProcess::executablePath(), executable_}) {
            // Without a slash rfind() gives npos, and npos + 1 is 0, so the whole string is kept.
            // "/usr/bin/pennik-app" gives "pennik-app", and "/opt/tool.bin" ends up as "tool"
            // after the next line.
            std::string program = path.substr(path.rfind('/') + 1);
            program = program.substr(0, program.find('.'));
            // A file name that begins with a dot leaves nothing before it and is skipped, as is a
            // name already listed.
            if (!program.empty() && std::find(self.begin(), self.end(), program) == self.end())
                self.push_back(program);
        }
        // WaylandToplevels cannot be copied, so the desktop refers to the session's own and must
        // be destroyed before the session.
        return std::make_unique<WaylandDesktop>(WaylandDesktop::Parts{
            .connection = *connection_,
            .toplevels = toplevels_,
            .sound = *sound_,
            .entries = *entries_,
            .images = images,
            .log = log_,
            .logSubsystem = std::move(logSubsystem),
            .selfAppIds = std::move(self),
            .pixelRatio = pixelRatio_,
            .screens = screens_.get(),
        });
    }

    Overlay& overlay() override { return *overlay_; }
    WaylandKeySource& keys() override { return *keys_; }
    void onLost(std::function<void()> lost) override { lost_ = std::move(lost); }
    // Asks the connection as well, so a failure shows even when onLost has not run yet.
    bool gone() override { return gone_ || connection_->failed(); }

  private:
    Dispatch& dispatch_;
    std::string executable_;
    double pixelRatio_ = 1;
    bool gone_ = false;
    std::function<void()> lost_;
    // Declared ahead of the components that are given it, so it is destroyed after them.
    SystemLog log_;
    LinuxProcess process_;
    LinuxNotifications notifications_;
    LinuxBundleInfo bundle_;
    WaylandTrust trust_;
    WaylandScreenCapture capture_;
    WaylandMouseMonitor mouse_;
    // Shared, so that the background preload can keep the entries alive by itself.
    std::shared_ptr<DesktopEntries> entries_ = std::make_shared<DesktopEntries>();
    // Stands before the screens, the toplevels and the overlay: their destructors run first and
    // still find a live connection, on which the screens clear their callback and the toplevels
    // destroy their handles.
    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<FileDefaults> defaults_;
    std::unique_ptr<WaylandSound> sound_;
    std::unique_ptr<WaylandKeySource> keys_;
    std::unique_ptr<WaylandScreens> screens_;
    std::unique_ptr<XdgLoginItems> loginItems_;
    std::unique_ptr<LinuxApplication> application_;
    std::unique_ptr<ProcApps> apps_;
    WaylandToplevels toplevels_;
    std::unique_ptr<WaylandOverlay> overlay_;
};

}  // namespace

std::unique_ptr<WaylandSession> WaylandSession::open(Dispatch& dispatch, Options options,
                                                     std::string* why) {
    // Has to come before the options are moved into the session below, since it reads the display
    // name from them.
    auto connection = WaylandConnection::open(dispatch, options.display, why);
    if (!connection) return nullptr;
    return std::make_unique<Session>(dispatch, std::move(options), std::move(connection));
}

}  // namespace pennik
