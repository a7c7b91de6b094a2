// The program: builds the platform, the program's shared instances and the
// shell, then runs the toolkit's event loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/AppDelegate.h"
#include "app/Program.h"
#include "app/view/QtSettingsWindow.h"
#include "app/view/QtStatusItem.h"
#include "app/view/ReopenChannel.h"
#include "app/view/Symbols.h"
#include "platform/sim/SimDemo.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/QtPanel.h"

namespace pennik {
namespace {

constexpr const char* kUsage =
    "usage: pennik [--help] [--version]\n"
    "\n"
    "A keyboard window switcher: hold the hold key (Command by default), press\n"
    "Tab, and pick a window; releasing the key switches to it. The program lives\n"
    "in the system tray; its settings window opens at the first launch and from\n"
    "the tray's menu.\n"
    "\n"
    "This build runs on the simulated demonstration desktop.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// What the program runs on, and what keeps it running.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual Platform platform() = 0;
    // The event loop has ended: let outstanding work finish before the
    // program's objects go away.
    virtual void finish() = 0;
    // The program was launched again.
    virtual void reopen() = 0;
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
    void reopen() override { sim_.application().reopen(); }
    void finish() override {
        tick_.stop();
        sim_.dispatch().drain();
    }

  private:
    SimDesktop sim_;
    QElapsedTimer clock_;
    QTimer tick_;
};

// The one place that knows which backend exists.
std::unique_ptr<Backend> makeBackend() {
    return std::make_unique<SimBackend>();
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pennik %s\n", PENNIK_VERSION);
            return 0;
        }
        std::fprintf(stderr, "pennik: unknown option %s\n\n%s", argv[i], kUsage);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the tray item stays
    const QString channel = ReopenChannel::defaultName();
    if (ReopenChannel::askRunning(channel)) return 0;  // the running copy shows its settings
    chooseFont(app);
    QApplication::setWindowIcon(QIcon(Symbols::appIcon(64, 2)));

    auto backend = makeBackend();
    Platform platform = backend->platform();
    QtPanel panel(platform.screens);
    Program program(platform, panel);
    QtStatusItem statusItem;
    AppDelegate delegate(program, statusItem, [](SettingsWindow& controller) {
        return std::make_unique<QtSettingsWindow>(controller);
    });
    ReopenChannel reopen(channel, [&] { backend->reopen(); });
    platform.application.setActivationPolicy(ActivationPolicy::accessory);
    QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    program.tap.stop();
    backend->finish();
    return status;
}
