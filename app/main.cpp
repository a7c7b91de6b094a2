// The program: builds the platform, the program's shared instances and the
// shell, then runs the toolkit's event loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/BindingNotice.h"
#include "app/DesktopChoice.h"
#include "app/Program.h"
#include "app/RequestStart.h"
#include "app/view/IdleTrim.h"
#include "app/view/QtSettingsWindow.h"
#include "app/view/QtStatusItem.h"
#include "app/view/QuitSignals.h"
#include "app/view/ReopenChannel.h"
#include "app/view/ServerLoss.h"
#include "app/view/Symbols.h"
#include "app/view/ToolkitStart.h"
#include "platform/Allocator.h"
#include "platform/linux/LinuxApplication.h"
#include "platform/qt/QtDispatch.h"
#include "platform/sim/SimDemo.h"
#include "platform/sim/SimDesktop.h"
#include "platform/wayland/WaylandKeySource.h"
#include "platform/wayland/WaylandProbe.h"
#include "platform/wayland/WaylandSession.h"
#include "platform/x11/X11Desktop.h"
#include "settings/AppInfo.h"
#include "switcher/Thumbnails.h"
#include "switcher/view/ImagePanel.h"
#include "switcher/view/QtPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

constexpr const char* kUsage =
    "usage: pennik [--help] [--version] [--simulated | --x11]\n"
    "       pennik --open | --open-backward | --open-same-app | --open-sticky\n"
    "\n"
    "A keyboard window switcher: hold the hold key (Alt, the Command key of this\n"
    "program, by default), press Tab, and pick a window; releasing the key\n"
    "switches to it. The program lives in the system tray; its settings window\n"
    "opens at the first launch and from the tray's menu.\n"
    "\n"
    "On a Wayland compositor that lets a client list and switch windows (sway,\n"
    "Hyprland, labwc, river, Wayfire, niri) it runs there ($WAYLAND_DISPLAY); the\n"
    "compositor's key binding for Alt+Tab runs `pennik --open`, which asks the\n"
    "running copy to open the list. Otherwise it runs on the X display in $DISPLAY.\n"
    "Starting it again while it runs there opens the running copy's settings window.\n"
    "\n"
    "  --open           ask the running copy to open the list (a compositor binding)\n"
    "  --open-backward  ... with the selection going backward (Alt+Shift+Tab)\n"
    "  --open-same-app  ... of the front application's windows (Alt+grave)\n"
    "  --open-sticky    ... staying open after the hold key is let go\n"
    "  --x11            run on the X display even under a Wayland compositor (under\n"
    "                   XWayland it sees the X11 windows only)\n"
    "  --simulated      run on the simulated demonstration desktop instead\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n";

std::string fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// `pennik` beside this program, which users and bindings run (see launch.cpp); empty when
// it is not there.
std::string launcherPath() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<std::size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "pennik";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// The launcher as a compositor's binding should run it: by name when that is what the
// PATH finds, else by its path.
std::string bindingProgram() {
    const std::string self = launcherPath();
    struct stat mine {};
    if (self.empty() || stat(self.c_str(), &mine) != 0) return "pennik";
    const std::string path = fromEnv("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/pennik";
        struct stat st {};
        if (end > start && stat(candidate.c_str(), &st) == 0)
            return st.st_ino == mine.st_ino && st.st_dev == mine.st_dev ? "pennik" : self;
        start = end + 1;
    }
    return self;
}

// The sharpest screen's device pixel ratio: thumbnails are kept as large as
// the tiles draw them there, and no larger.
double largestPixelRatio() {
    double ratio = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

// What the program runs on, and what keeps it running.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual Platform platform() = 0;
    // What makes the desktop the switcher lists, once the program's parts exist.
    virtual Program::DesktopMaker desktopMaker() = 0;
    // The event loop has ended and the program has shut down: let whatever
    // the backend still runs finish before its objects go away.
    virtual void finish() = 0;
    // The display's server: called on the main thread when it goes away, and
    // whether it is gone (asked with a bounded wait).
    virtual void onServerLost(std::function<void()>) {}
    virtual bool serverGone() { return false; }
    // What the loss line calls the display's server.
    virtual const char* serverName() const { return "X server"; }
    // The panel the switcher shows.
    virtual std::unique_ptr<Panel> makePanel(Screens& screens) {
        return std::make_unique<QtPanel>(screens);
    }
    // A later start asked to open the list; false when this desktop takes no such request
    // (its keys are its own).
    virtual bool open(ReopenChannel::Request) { return false; }
};

// The simulated desktop, its virtual clock following the real one.
class SimBackend : public Backend {
  public:
    SimBackend() {
        sim_.log().echo = [](const SimLog::Line& line) {
            std::fprintf(stderr, "%s[%s] %s\n", line.subsystem.c_str(), line.category.c_str(),
                         line.text.c_str());
        };
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect size = screen ? screen->geometry() : QRect(0, 0, 1440, 900);
        SimDemo::populate(sim_, size.width(), size.height());
        sim_.application().onTerminate = [] { QCoreApplication::quit(); };
        clock_.start();
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            sim_.dispatch().runFor(static_cast<double>(clock_.restart()) / 1000.0);
        });
        tick_.start(10);
    }
    Platform platform() override { return sim_.platform(); }
    Program::DesktopMaker desktopMaker() override { return MacDesktop::maker(sim_.platform()); }
    void finish() override {
        tick_.stop();
        sim_.dispatch().drain();
    }

  private:
    SimDesktop sim_;
    QElapsedTimer clock_;
    QTimer tick_;
};

// The real desktop on an X display, on the toolkit's event loop.
class X11Backend : public Backend {
  public:
    // Nothing when the display cannot be opened; `why` says why.
    static std::unique_ptr<X11Backend> open(std::string& why) {
        std::unique_ptr<X11Backend> backend(new X11Backend);
        X11Desktop::Options options;
        options.executable = launcherPath();  // the login item's
        backend->desktop_ = X11Desktop::open(backend->dispatch_, options, &why);
        if (!backend->desktop_) return nullptr;
        backend->desktop_->setPixelRatio(largestPixelRatio());
        backend->desktop_->x11Application().setOnTerminate([] { QCoreApplication::quit(); });
        X11Desktop::onXlibFatalError(&ServerLoss::fatal);
        return backend;
    }
    Platform platform() override { return desktop_->platform(); }
    Program::DesktopMaker desktopMaker() override {
        return [this](const Prefs&, AppLog&, ImageCache& images) {
            return desktop_->makeDesktop(images, std::string(kBundleIdentifier));
        };
    }
    void finish() override {}
    void onServerLost(std::function<void()> lost) override {
        desktop_->connection().onLost = std::move(lost);
    }
    bool serverGone() override {
        // The toolkit's connection may see the end a moment before ours: one
        // round trip settles it.
        X11Connection& c = desktop_->connection();
        if (!c.failed()) c.reply(xcb_get_input_focus_reply, xcb_get_input_focus(c.xcb()));
        return c.failed();
    }

  private:
    X11Backend() = default;

    QtDispatch dispatch_;
    std::unique_ptr<X11Desktop> desktop_;
};

// The real desktop on a Wayland compositor; the toolkit serves only the settings window
// and the tray, the panel draws into the compositor's overlay.
class WaylandBackend : public Backend {
  public:
    static std::unique_ptr<WaylandBackend> open(const std::string& display, std::string& why) {
        std::unique_ptr<WaylandBackend> backend(new WaylandBackend);
        WaylandSession::Options options;
        options.display = display;
        options.executable = launcherPath();  // the login item's
        backend->session_ = WaylandSession::open(backend->dispatch_, options, &why);
        if (!backend->session_) return nullptr;
        backend->session_->setPixelRatio(largestPixelRatio());
        if (auto* application =
                dynamic_cast<LinuxApplication*>(&backend->session_->platform().application))
            application->setOnTerminate([] { QCoreApplication::quit(); });
        return backend;
    }
    Platform platform() override { return session_->platform(); }
    Program::DesktopMaker desktopMaker() override {
        return [this](const Prefs&, AppLog&, ImageCache& images) {
            return session_->makeDesktop(images, std::string(kBundleIdentifier));
        };
    }
    void finish() override {}
    void onServerLost(std::function<void()> lost) override { session_->onLost(std::move(lost)); }
    bool serverGone() override { return session_->gone(); }
    const char* serverName() const override { return "Wayland compositor"; }
    std::unique_ptr<Panel> makePanel(Screens& screens) override {
        auto panel = std::make_unique<ImagePanel>(screens, session_->overlay());
        // The moment the panel went to the screen, for the speed measurements.
        panel->onShown = [&log = session_->platform().log] {
            log.write(std::string(kBundleIdentifier), "switcher", LogLevel::debug, "panel shown",
                      {});
        };
        return panel;
    }
    bool open(ReopenChannel::Request request) override {
        using Open = WaylandKeySource::Open;
        using Request = ReopenChannel::Request;
        std::optional<Open> kind;
        switch (request) {
            case Request::open:
                kind = Open::forward;
                break;
            case Request::openBackward:
                kind = Open::backward;
                break;
            case Request::openSameApp:
                kind = Open::sameApp;
                break;
            case Request::openSticky:
                kind = Open::sticky;
                break;
            case Request::reopen:
                break;
        }
        if (!kind) return false;
        session_->keys().requestOpen(*kind);
        return true;
    }

  private:
    WaylandBackend() = default;

    QtDispatch dispatch_;
    std::unique_ptr<WaylandSession> session_;
};

// The one place that knows which backends exist.
std::unique_ptr<Backend> makeBackend(const DesktopChoice& choice, std::string& why) {
    switch (choice.desktop) {
        case DesktopChoice::Desktop::simulated:
            return std::make_unique<SimBackend>();
        case DesktopChoice::Desktop::wayland:
            return WaylandBackend::open(choice.session, why);
        case DesktopChoice::Desktop::x11:
        case DesktopChoice::Desktop::none:
            break;
    }
    return X11Backend::open(why);
}

DesktopChoice::Offer offerOf(const std::string& display) {
    WaylandProbe probe = WaylandProbe::of(display);
    return {probe.reached, probe.error, std::move(probe.globals)};
}

// Hangul needs a font that has it; the first one installed wins.
void chooseFont(QApplication& app) {
    for (const char* family : {"Noto Sans CJK KR", "NanumGothic", "NanumBarunGothic"}) {
        if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
            QFont font(QString::fromUtf8(family));
            font.setPixelSize(13);
            app.setFont(font);
            return;
        }
    }
}

}  // namespace
}  // namespace pennik

int main(int argc, char** argv) {
    using namespace pennik;
    // Started directly rather than through `pennik`: the same requests.
    if (const auto status = RequestStart::run(argc, argv)) return *status;
    DesktopChoice::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("pennik %s\n", PENNIK_VERSION);
            return 0;
        }
        if (arg == "--simulated") {
            options.simulated = true;
            continue;
        }
        if (arg == "--x11") {
            options.x11 = true;
            continue;
        }
        std::fprintf(stderr, "pennik: unknown option %s\n\n%s", argv[i], kUsage);
        return 2;
    }
    const DesktopChoice::Environment env{fromEnv("WAYLAND_DISPLAY"), fromEnv("DISPLAY"),
                                         fromEnv("XDG_CURRENT_DESKTOP")};
    const DesktopChoice choice = DesktopChoice::choose(options, env, &offerOf);
    if (choice.desktop == DesktopChoice::Desktop::none) {
        std::fprintf(stderr, "pennik: %s\n", choice.message.c_str());
        return choice.status;
    }
    const bool wayland = choice.desktop == DesktopChoice::Desktop::wayland;

    // Decided before anything starts: a second copy needs no toolkit.
    ReopenChannel channel(choice.session);
    if (channel.role() == ReopenChannel::Role::second) {
        std::fputs("pennik: already running here; its settings window opens\n", stderr);
        return 0;
    }
    if (channel.role() == ReopenChannel::Role::refused) {
        std::fprintf(stderr, "pennik: %s\n", channel.why().c_str());
        return 1;
    }

    // On Wayland the toolkit serves the settings window and the tray only: the
    // compositor's own platform when Qt has it, else XWayland's, else none on screen.
    // On X11 the panel is a window of the toolkit's own: its X11 platform, also when a
    // Wayland session would make it prefer the compositor's.
    if (fromEnv("QT_QPA_PLATFORM").empty()) {
        if (wayland) setenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen", 1);
        if (choice.desktop == DesktopChoice::Desktop::x11 && !env.waylandDisplay.empty())
            setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    const char* display = choice.desktop == DesktopChoice::Desktop::x11 ? env.display.c_str()
                                                                        : std::getenv("DISPLAY");
    Allocator::tuneForIdle();
    // A display the toolkit cannot use ends the start with one line, not a core dump.
    ToolkitStart toolkitStart(display ? display : "");
    QApplication app(argc, argv);
    toolkitStart.release();
    IdleTrim idleTrim(app);
    QApplication::setQuitOnLastWindowClosed(false);  // the tray item stays
    chooseFont(app);
    QApplication::setWindowIcon(QIcon(Symbols::appIcon(64, 2)));

    std::string why;
    auto backend = makeBackend(choice, why);
    if (!backend) {
        std::fprintf(stderr, "pennik: %s\n",
                     (wayland ? DesktopChoice::waylandFailed(why, env) : why).c_str());
        return 1;
    }
    if (!why.empty()) std::fprintf(stderr, "pennik: %s\n", why.c_str());
    int quitSignal = 0;
    QuitSignals quitSignals([&](int signal) {
        quitSignal = signal;
        QCoreApplication::quit();
    });
    Platform platform = backend->platform();
    int status = 0;
    {
        const std::unique_ptr<Panel> panel = backend->makePanel(platform.screens);
        Program program(platform, *panel, backend->desktopMaker());
        program.thumbnails.pixelRatio = largestPixelRatio;
        QtStatusItem statusItem;
        AppDelegate delegate(program, statusItem, [](SettingsWindow& controller) {
            return std::make_unique<QtSettingsWindow>(controller);
        });
        BindingNotice notice(platform.defaults);
        // Launched again: the same as the platform's reopen request; the compositor's
        // binding: the list.
        channel.onRequest(
            [&](ReopenChannel::Request request) {
                if (request == ReopenChannel::Request::reopen) {
                    delegate.applicationShouldHandleReopen();
                } else if (backend->open(request)) {
                    notice.requestCame();
                } else {
                    program.log.notice(
                        "a request to %{public}s ignored: on this desktop the program takes "
                        "its keys itself",
                        std::string(ReopenChannel::name(request)));
                }
            },
            [&](const std::string& why) { program.log.error("%{public}s", why); });
        platform.application.setActivationPolicy(ActivationPolicy::accessory);
        QTimer::singleShot(0, [&] {
            delegate.applicationDidFinishLaunching();
            if (wayland && notice.due())
                program.log.notice(
                    "%{public}s",
                    BindingNotice::line(
                        BindingNotice::compositorOf({env.currentDesktop, fromEnv("SWAYSOCK"),
                                                     fromEnv("HYPRLAND_INSTANCE_SIGNATURE"),
                                                     fromEnv("LABWC_PID"), fromEnv("NIRI_SOCKET")}),
                        program.prefs.hold() == HoldKey::option, bindingProgram()));
        });
        // Armed for the loop only: the end of the display's server ends the
        // program from inside it.
        ServerLoss serverLoss({.gone = [&] { return backend->serverGone(); },
                               .say =
                                   [&] {
                                       program.log.error(
                                           "the %{public}s went away (display %{public}s): "
                                           "quitting",
                                           backend->serverName(), choice.session);
                                   },
                               .release =
                                   [&] {
                                       // The socket first: a compositor's toolkit may end the
                                       // process while the rest is let go.
                                       channel.close();
                                       program.shutdown();
                                   }});
        backend->onServerLost([&] { serverLoss.lost(); });
        status = QApplication::exec();
        backend->onServerLost(nullptr);
        if (quitSignal) std::fprintf(stderr, "pennik: %s: quitting\n", strsignal(quitSignal));
        // The grabs go and every job ends before the objects they use.
        program.shutdown();
        channel.close();
    }
    backend->finish();
    return status;
}
