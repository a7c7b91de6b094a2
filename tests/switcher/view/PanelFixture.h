#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>
#include <string>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/QtPanel.h"
#include "switcher/view/TileView.h"
#include "windows/MacDesktop.h"

namespace pennik {

// The program with the real Qt panel on a simulated desktop. The desktop's
// mouse knows where the panel is: a click there goes to the panel, not to
// the global monitors.
class PanelTest : public ::testing::Test {
  protected:
    static constexpr std::uint64_t kCmd = kFlagCommand;
    static constexpr std::uint64_t kShift = kFlagShift;
    static constexpr std::uint64_t kCtrl = kFlagControl;

    SimDesktop sim;
    MacPlatform platform = sim.platform();
    QtPanel panel{platform.screens};
    std::unique_ptr<Program> program;

    void SetUp() override {
        sim.mouse().ownWindowAt = [this](Point p) { return panel.contains(p); };
    }
    void TearDown() override {
        if (program) {
            program->tap.stop();
            sim.dispatch().drain();
            program.reset();
        }
        flush();
    }

    SimApp& app(const std::string& name) {
        SimAppSpec spec;
        spec.name = name;
        return sim.launch(spec);
    }
    WindowId window(SimApp& owner, const std::string& title, Rect bounds = {100, 100, 800, 600},
                    bool minimized = false) {
        SimWindowSpec spec;
        spec.title = title;
        spec.bounds = bounds;
        spec.minimized = minimized;
        return sim.open(owner, spec);
    }
    void launch() {
        program = std::make_unique<Program>(platform, panel, MacDesktop::maker(platform));
        ASSERT_TRUE(program->launch());
        sim.dispatch().runUntilIdle(30);
    }
    void run(double seconds) {
        sim.dispatch().runFor(seconds);
        flush();
    }
    // Deferred deletions and other posted events, as the event loop would run them.
    static void flush() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void hold(std::uint64_t flags = kCmd) { sim.keys().flagsChanged(flags); }
    void release() { sim.keys().flagsChanged(0); }
    bool press(std::int64_t code) {
        const bool delivered = sim.keys().keyDown(code);
        sim.keys().keyUp(code);
        return delivered;
    }
    void type(const std::string& letters) {
        for (char c : letters)
            for (const KeyTap::LetterKey& k : KeyTap::letters)
                if (k.letter == c) press(k.code);
    }
    // ⌃⌘Tab: shown at once and open until picked or cancelled.
    void openSticky(std::uint64_t more = 0) {
        hold(kCmd | kCtrl | more);
        press(KeyTap::kTab);
        release();
        run(0.01);
        ASSERT_TRUE(panel.isVisible());
    }

    std::vector<std::uint32_t> focusRequests() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : sim.requests(SimRequest::Kind::setFront)) out.push_back(r.window);
        return out;
    }
    std::vector<std::uint32_t> tileIds() const {
        std::vector<std::uint32_t> out;
        for (TileView* t : panel.tiles()) out.push_back(t->id());
        return out;
    }

    // A click on a widget as the window system delivers it: press, then
    // release at `up` (the press point when not given).
    static void click(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                      std::optional<QPointF> up = std::nullopt) {
        const QPointF release = up ? *up : at;
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent upEvent(QEvent::MouseButtonRelease, release, w->mapToGlobal(release), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &upEvent);
    }
};

}  // namespace pennik
