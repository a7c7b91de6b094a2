// Renders the settings window (with each hold key and the rival warnings)
// and the status menu into PNG files, in a PC keyboard's words and in the
// Mac's, on the toolkit's offscreen platform, for the README. Usage: render_shell [output folder,
// default docs]
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/Program.h"
#include "app/view/QtSettingsWindow.h"
#include "app/view/QtStatusItem.h"
#include "app/view/StatusMark.h"
#include "platform/sim/SimDemo.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/QtPanel.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

bool save(const QImage& image, const QString& path) {
    if (!image.save(path)) {
        std::fprintf(stderr, "render_shell: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

// The whole scrolled content, so that nothing below the fold escapes a look.
QImage wholeContent(QtSettingsWindow& window) {
    auto* scroll = window.findChild<QScrollArea*>("scroll");
    return scroll->widget()->grab().toImage();
}

// The pictures of one desktop's words: the settings window with each hold
// key (the second one whole) and the status menu. `names` are the files'
// names for the two hold keys' windows and the menu.
bool renderShell(const QString& folder, const DesktopWords& words, const QString (&names)[3]) {
    SimDesktop sim;
    sim.settings.words = words;
    SimDemo::populate(sim, 1440, 900);
    sim.launch({.name = "AltTab", .bundleId = "com.lwouis.alt-tab-macos"});
    sim.launch({.name = "Tarvik", .executable = "/Applications/Tarvik.app/Contents/MacOS/Tarvik"});
    sim.settings.screenRecording = false;
    QtPanel panel(sim.platform().screens);
    Program program(sim.platform(), panel, MacDesktop::maker(sim.platform()));
    QtStatusItem statusItem;
    QtSettingsWindow* window = nullptr;
    AppDelegate delegate(program, statusItem, [&](SettingsWindow& controller) {
        auto made = std::make_unique<QtSettingsWindow>(controller);
        window = made.get();
        return made;
    });
    delegate.applicationDidFinishLaunching();  // the first launch opens the window
    sim.dispatch().runFor(0.5);
    if (!window) return false;
    bool ok = true;
    auto grab = [&](const QString& name) {
        QApplication::processEvents();
        ok = save(window->grab().toImage(), folder + "/" + name + ".png") && ok;
        ok = save(wholeContent(*window), folder + "/" + name + "-all.png") && ok;
    };
    grab(names[0]);
    delegate.settingsWindow().model().setHold(HoldKey::option);
    grab(names[1]);

    // The menu without the permission, with a rival running: every item it can have.
    delegate.settingsWindow().model().setHold(HoldKey::command);
    sim.settings.trusted = false;
    statusItem.rebuild();
    statusItem.menu().adjustSize();
    ok = save(statusItem.menu().grab().toImage(), folder + "/" + names[2] + ".png") && ok;

    program.tap.stop();
    sim.dispatch().drain();
    return ok;
}

// The keys banner when the window manager binds the chords, before and after the one
// action that takes them.
bool renderWindowManager(const QString& folder) {
    SimDesktop sim;
    sim.settings.words = DesktopWords::pc();
    SimDemo::populate(sim, 1440, 900);
    sim.windowManager().set({.name = "Openbox",
                             .binds = {"Alt+Tab", "Alt+Shift+Tab"},
                             .file = "~/.config/openbox/rc.xml"});
    QtPanel panel(sim.platform().screens);
    Program program(sim.platform(), panel, MacDesktop::maker(sim.platform()));
    QtStatusItem statusItem;
    QtSettingsWindow* window = nullptr;
    AppDelegate delegate(program, statusItem, [&](SettingsWindow& controller) {
        auto made = std::make_unique<QtSettingsWindow>(controller);
        window = made.get();
        return made;
    });
    delegate.applicationDidFinishLaunching();
    sim.dispatch().runFor(0.5);
    if (!window) return false;
    QApplication::processEvents();
    bool ok = save(window->grab().toImage(), folder + "/settings-window-manager.png");
    delegate.settingsWindow().model().takeChords();
    sim.dispatch().runFor(0.5);
    QApplication::processEvents();
    ok = save(window->grab().toImage(), folder + "/settings-window-manager-taken.png") && ok;
    program.tap.stop();
    sim.dispatch().drain();
    return ok;
}

int render(const QString& folder) {
    QDir().mkpath(folder);
    // A PC keyboard's words, as the X11 desktop gives them, and the Mac's.
    bool ok = renderShell(folder, DesktopWords::pc(),
                          {"settings-alt", "settings-super", "status-menu-alt"});
    ok = renderShell(folder, DesktopWords::mac(),
                     {"settings-command", "settings-option", "status-menu"}) &&
         ok;
    ok = renderWindowManager(folder) && ok;

    QImage icons(2 * 18 * 4 + 12, 18 * 4, QImage::Format_ARGB32_Premultiplied);
    icons.fill(QColor(236, 236, 236));
    {
        QPainter p(&icons);
        p.drawImage(QRectF(0, 0, 72, 72), StatusMark::image(Qt::black, false, 4));
        p.drawImage(QRectF(84, 0, 72, 72), StatusMark::image(Qt::black, true, 4));
    }
    ok = save(icons, folder + "/status-icon.png") && ok;
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace pennik

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const char* family : {"Noto Sans CJK KR", "NanumGothic"})
        if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
            QFont font(QString::fromUtf8(family));
            font.setPixelSize(13);
            QApplication::setFont(font);
            break;
        }
    return pennik::render(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
}
