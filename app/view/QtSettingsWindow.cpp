/*
 * Shows the settings controller in a fixed-size main window and converts between its y-up
 * rectangles and Qt's y-down screen positions. Frames count the title bar as part of their height,
 * while Qt sizes only the client area, so the title bar is subtracted on the way in and included
 * on the way out. Its height is a guess until the window is framed, so setFrame keeps the request
 * and the guess, and showEvent corrects the layout once they differ.
 */
#include "app/view/QtSettingsWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "app/view/Text.h"

namespace pennik {

QtSettingsWindow::QtSettingsWindow(SettingsWindow& controller)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
      controller_(controller),
      view_(new SettingsView(controller)) {
    setObjectName("settingsWindow");
    setWindowTitle(qt(controller.title()));
    setCentralWidget(view_);
    installMainMenu();
    // The menu bar must be filled before this, since its size hint is added to the content height.
    setFixedSize(static_cast<int>(SettingsWindow::kContentWidth),
                 static_cast<int>(SettingsWindow::kContentHeight) + menuBar()->sizeHint().height());
}

void QtSettingsWindow::installMainMenu() {
    for (const MenuBarMenu& top : controller_.mainMenu) {
        QMenu* menu = menuBar()->addMenu(qt(top.title));
        for (const MenuItem& item : top.items) {
            QAction* action = menu->addAction(qt(item.title));
            if (!item.keyEquivalent.empty())
                action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + qt(item.keyEquivalent)));
            action->setShortcutContext(Qt::WindowShortcut);
            // Copied because the lambda runs long after the loop's reference to the item has
            // ended.
            const MenuAction what = item.action;
            connect(action, &QAction::triggered, this, [this, what] {
                switch (what) {
                    case MenuAction::closeWindow:
                        close();
                        break;
                    case MenuAction::minimizeWindow:
                        showMinimized();
                        break;
                    case MenuAction::quit:
                        controller_.quit();
                        break;
                    default:
                        break;
                }
            });
        }
    }
}

int QtSettingsWindow::titleBarHeight() const {
    const int framed = frameGeometry().height() - geometry().height();
    // Before framing, both geometries are equal and the difference is 0, which selects the style's
    // value.
    return framed > 0 ? framed : style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

double QtSettingsWindow::primaryHeight() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

Rect QtSettingsWindow::frame() {
    const int title = titleBarHeight();
    const QRect framed = frameGeometry();
    // Framed already: the window manager's own frame, borders included.
    const QRect f = framed.height() > geometry().height()
                        ? framed
                        : QRect(geometry().x(), geometry().y() - title, geometry().width(),
                                geometry().height() + title);
    // The y-up origin is the frame's bottom edge: on a 1080-high screen, a frame at y 100 and 700
    // high gives 1080 - 800 = 280. setFrame reverses this as 1080 - (280 + 700) = 100.
    return Rect(f.x(), primaryHeight() - (f.y() + f.height()), f.width(), f.height());
}

void QtSettingsWindow::setFrame(const Rect& frame) {
    requested_ = frame;
    const int title = titleBarHeight();
    usedTitleBar_ = title;
    setFixedSize(static_cast<int>(frame.width()), static_cast<int>(frame.height()) - title);
    const double top = primaryHeight() - (frame.minY() + frame.height());
    move(static_cast<int>(frame.minX()), static_cast<int>(top));
}

void QtSettingsWindow::makeKeyAndOrderFront() {
    show();
    raise();
    activateWindow();
}

void QtSettingsWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once framed, the real title bar replaces the guess the frame was set
    // with: the top edge stays, the client area keeps its natural height
    // unless the asked-for frame was shorter.
    const int title = titleBarHeight();
    // Later shows stop here too, as long as the title bar keeps the height last used.
    if (!requested_ || title == usedTitleBar_) return;
    usedTitleBar_ = title;
    const int natural =
        static_cast<int>(SettingsWindow::kContentHeight) + menuBar()->sizeHint().height();
    // With a natural height of 702 and a requested frame of 730, a 40-high title bar leaves 690,
    // so the client shrinks to 690; a requested 760 would leave 720 and give 702.
    const int client = std::min(natural, static_cast<int>(requested_->height()) - title);
    setFixedSize(width(), client);
    // Uses the requested height, not the new one, so a changed client height moves only the bottom
    // edge.
    move(static_cast<int>(requested_->minX()),
         static_cast<int>(primaryHeight() - (requested_->minY() + requested_->height())));
}

void QtSettingsWindow::closeEvent(QCloseEvent* event) {
    // Qt hides the window after this handler returns, so the controller hears of the closing while
    // it is still shown.
    event->accept();
    controller_.windowWillClose();
}

}  // namespace pennik
