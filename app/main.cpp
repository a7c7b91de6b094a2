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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/Program.h"
#include "app/view/IdleTrim.h"
#include "app/view/QtSettingsWindow.h"
#include "app/view/QtStatusItem.h"
#include "app/view/QuitSignals.h"
#include "app/view/ReopenChannel.h"
#include "app/view/ServerLoss.h"
#include "app/view/Symbols.h"
#include "app/view/ToolkitStart.h"
#include "platform/Allocator.h"
#include "platform/qt/QtDispatch.h"
#include "platform/sim/SimDemo.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11Desktop.h"
#include "settings/AppInfo.h"
#include "switcher/Thumbnails.h"
#include "switcher/view/QtPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

constexpr const char* kUsage =
    "usage: pennik [--help] [--version] [--simulated]\n"
    "\n"
    "A keyboard window switcher: hold the hold key (Alt, the Command key of this\n"
    "program, by default), press Tab, and pick a window; releasing the key\n"
    "switches to it. The program lives in the system tray; its settings window\n"
    "opens at the first launch and from the tray's menu.\n"
    "\n"
    "It runs on the X display in $DISPLAY. Starting it again while it runs there\n"
    "opens the running copy's settings window.\n"
    "\n"
    "  --simulated  run on the simulated demonstration desktop instead\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n";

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
        backend->desktop_ = X11Desktop::open(backend->dispatch_, {}, &why);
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

// The one place that knows which backends exist.
std::unique_ptr<Backend> makeBackend(bool simulated, std::string& why) {
    if (simulated) return std::make_unique<SimBackend>();
    return X11Backend::open(why);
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
    bool simulated = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pennik %s\n", PENNIK_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--simulated") == 0) {
            simulated = true;
            continue;
        }
        std::fprintf(stderr, "pennik: unknown option %s\n\n%s", argv[i], kUsage);
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (!simulated && (!display || !*display)) {
        std::fputs(
            "pennik: no X display: set DISPLAY, or try --simulated for the demonstration "
            "desktop\n",
            stderr);
        return 1;
    }

    // Decided before anything starts: a second copy needs no toolkit.
    ReopenChannel channel(simulated ? "simulated" : display);
    if (channel.role() == ReopenChannel::Role::second) {
        std::fputs("pennik: already running here; its settings window opens\n", stderr);
        return 0;
    }
    if (channel.role() == ReopenChannel::Role::refused) {
        std::fprintf(stderr, "pennik: %s\n", channel.why().c_str());
        return 1;
    }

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
    auto backend = makeBackend(simulated, why);
    if (!backend) {
        std::fprintf(stderr, "pennik: %s\n", why.c_str());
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
        QtPanel panel(platform.screens);
        Program program(platform, panel, backend->desktopMaker());
        program.thumbnails.pixelRatio = largestPixelRatio;
        QtStatusItem statusItem;
        AppDelegate delegate(program, statusItem, [](SettingsWindow& controller) {
            return std::make_unique<QtSettingsWindow>(controller);
        });
        // Launched again: the same as the platform's reopen request.
        channel.onReopen([&] { delegate.applicationShouldHandleReopen(); });
        platform.application.setActivationPolicy(ActivationPolicy::accessory);
        QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
        // Armed for the loop only: the end of the display's server ends the
        // program from inside it.
        ServerLoss serverLoss({.gone = [&] { return backend->serverGone(); },
                               .say =
                                   [&] {
                                       program.log.error(
                                           "the X server went away (display %{public}s): quitting",
                                           display ? display : "");
                                   },
                               .release =
                                   [&] {
                                       program.shutdown();
                                       channel.close();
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
