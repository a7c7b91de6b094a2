// The panel's backdrop keeps its drawing across switches in a row and lets it go once the
// panel has stayed hidden: an idle program holds no panel's worth of pixels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "switcher/view/Backdrop.h"

namespace pennik {
namespace {

// Runs the event loop until `condition` holds, at most `bound` milliseconds.
bool until(const std::function<bool()>& condition, int bound) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > bound) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

TEST(Backdrop, KeepsItsDrawingWhileShownAgainSoonAndLetsItGoOnceHidden) {
    Backdrop backdrop;
    backdrop.resize(900, 500);
    backdrop.show();
    backdrop.grab();
    ASSERT_TRUE(backdrop.holdsDrawing());

    // Hidden and shown again within the moment: the same drawing serves.
    backdrop.hide();
    backdrop.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(backdrop.holdsDrawing());

    backdrop.hide();
    EXPECT_TRUE(until([&] { return !backdrop.holdsDrawing(); }, 5 * Backdrop::kKeepHiddenMs));
    // Drawn again at the next showing.
    backdrop.show();
    backdrop.grab();
    EXPECT_TRUE(backdrop.holdsDrawing());
}

}  // namespace
}  // namespace pennik
