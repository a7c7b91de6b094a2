// The list of one screen's windows on the simulated Mac's two displays: the windows the window
// list has mostly on the main display, and again after a change report.
#include <gtest/gtest.h>

#include <vector>

#include "tests/switcher/SwitcherFixture.h"

namespace pennik {
namespace {

TEST_F(SwitcherTest, OnlyTheWindowsMostlyOnTheMainDisplay) {
    const auto second = sim.addDisplay({.bounds = Rect(1440, 0, 1920, 1080)});
    SimApp& mail = app("Mail");
    const WindowId left = window(mail, "왼쪽", {100, 100, 800, 600});
    const WindowId right = window(mail, "오른쪽", {1600, 100, 800, 600});
    const WindowId across = window(mail, "걸친 창", {1000, 100, 800, 600});  // 440 on the first
    for (WindowId id : {left, right, across}) sim.focus(id);
    launch();
    auto listed = [&] {
        hold(kCmd);
        tab();
        settle();
        std::vector<std::uint32_t> out = ids(switcher.all());
        press(KeyTap::kEscape);
        release();
        settle();
        return out;
    };
    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(listed(), (Ids{across, right, left}));  // off by default
    program->prefs.set(Prefs::Switch::thisScreenOnly, true);
    EXPECT_EQ(listed(), (Ids{across, left}));
    sim.setMainDisplay(second);
    EXPECT_EQ(listed(), Ids{right});

    // A window that appears on it meanwhile joins the open list; one elsewhere does not.
    hold(kCmd);
    tab();
    settle();
    const WindowId added = window(mail, "새 창", {2000, 300, 400, 300});
    window(mail, "첫 화면의 새 창", {200, 300, 400, 300});
    run(1);
    EXPECT_EQ(ids(switcher.all()), (Ids{right, added}));
    release();
    settle();
}

}  // namespace
}  // namespace pennik
