#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QWidget>

#include "app/view/IdleTrim.h"
#include "tests/app/view/Eventually.h"

namespace pennik {
namespace {

TEST(IdleTrimTest, OnceAfterAWindowIsHiddenAndNeverForAChildOrWhileNothingHides) {
    IdleTrim trim(*QCoreApplication::instance(), 50);
    QWidget window;
    auto* child = new QWidget(&window);
    window.resize(40, 40);
    window.show();
    child->hide();  // not a window: nothing to give back yet
    QCoreApplication::processEvents();
    EXPECT_FALSE(trim.pending());

    ASSERT_TRUE(eventually([&] { return window.backingStore()->size() == QSize(40, 40); }));

    window.hide();
    EXPECT_TRUE(trim.pending());
    ASSERT_TRUE(eventually([&] { return trim.trims() == 1; }));
    EXPECT_FALSE(trim.pending());  // one-shot: no polling afterwards
    // The hidden window's buffer is gone, and comes back whole when it shows again.
    EXPECT_EQ(window.backingStore()->size(), QSize(1, 1));
    window.show();
    window.update();
    EXPECT_TRUE(eventually([&] { return window.backingStore()->size() == QSize(40, 40); }));
}

}  // namespace
}  // namespace pennik
