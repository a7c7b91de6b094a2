// The Wayland tests' own ground: sway starts and goes without a trace, its control socket
// names the views and the focus, and the virtual keyboard and pointer reach bindings and
// clients.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/wayland/fixture/Screenshot.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/wayland/fixture/VirtualKeyboard.h"
#include "tests/wayland/fixture/VirtualPointer.h"

namespace pennik::wltest {
namespace {

namespace fs = std::filesystem;

TEST(SwayFixture, StartsAsTheTestUserAndLeavesNothingBehind) {
    std::string why;
    auto sway = SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    const std::string folder = sway->folder();
    EXPECT_TRUE(fs::is_socket(sway->socketPath()));
    EXPECT_TRUE(fs::is_socket(sway->ipcSocket()));
    // The runtime folder is the user's alone, as libwayland and sway want it.
    struct stat st {};
    ASSERT_EQ(stat(sway->runtimeDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, sway->user().uid);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (geteuid() == 0) {
        EXPECT_NE(sway->user().uid, 0u);
    }
    auto window = TestWindow::open(*sway, {.appId = "left", .title = "남은 창"}, &why);
    ASSERT_TRUE(window) << why;
    EXPECT_EQ(sway->processesLeft(), std::vector<pid_t>{window->pid()});

    EXPECT_TRUE(sway->stop());
    // Its clients go with it.
    EXPECT_TRUE(window->waitExit(5));
    EXPECT_TRUE(sway->processesLeft().empty());
    sway.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SwayFixture, ListsTheViewsTheirTitlesAndTheFocus) {
    std::string why;
    auto sway = SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    auto first = TestWindow::open(*sway, {.appId = "first", .title = "첫째"}, &why);
    ASSERT_TRUE(first) << why;
    auto second = TestWindow::open(*sway, {.appId = "second", .title = "둘째"}, &why);
    ASSERT_TRUE(second) << why;

    const auto views = sway->views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].title, "첫째");
    EXPECT_EQ(views[1].pid, second->pid());
    // A new view takes the focus.
    EXPECT_EQ(sway->focusedAppId(), "second");
    ASSERT_TRUE(first->focus());
    EXPECT_EQ(sway->focusedTitle(), "첫째");

    EXPECT_TRUE(second->retitle("새 제목"));
    ASSERT_TRUE(sway->ipc("[app_id=second] move scratchpad"));
    auto hidden = second->view();
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->inScratchpad());
    EXPECT_FALSE(hidden->visible);
    EXPECT_FALSE(sway->ipc("[app_id=nothing-like-it] focus"));

    ASSERT_TRUE(first->close());
    EXPECT_FALSE(first->view());
    EXPECT_EQ(sway->views().size(), 1u);
}

TEST(SwayFixture, TheScreenshotShowsTheWindowsColours) {
    std::string why;
    auto sway = SwayHeadless::start({.width = 800, .height = 400}, &why);
    ASSERT_TRUE(sway) << why;
    auto left =
        TestWindow::open(*sway, {.appId = "left", .title = "왼쪽", .color = "ff0000"}, &why);
    ASSERT_TRUE(left) << why;
    auto right =
        TestWindow::open(*sway, {.appId = "right", .title = "오른쪽", .color = "00ff00"}, &why);
    ASSERT_TRUE(right) << why;
    // Drawn at the size its tile was configured to, once sway shows it there.
    std::optional<Screenshot> shot;
    ASSERT_TRUE(sway->waitFor(
        [&] {
            shot = Screenshot::take(*sway, &why);
            return shot && shot->at(10, 10) == 0xff0000 && shot->at(790, 390) == 0x00ff00;
        },
        5))
        << why;
    EXPECT_EQ(shot->width(), 800);
    EXPECT_EQ(shot->countOther({0xff0000, 0x00ff00}), 0u);
}

TEST(SwayFixture, ARefusingWindowStaysWhenAskedToClose) {
    std::string why;
    auto sway = SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    auto stubborn =
        TestWindow::open(*sway, {.appId = "stubborn", .title = "고집", .refuseClose = true}, &why);
    ASSERT_TRUE(stubborn) << why;
    ASSERT_TRUE(sway->ipc("[app_id=stubborn] kill"));
    EXPECT_TRUE(stubborn->waitLine("close-refused", 2));
    EXPECT_FALSE(stubborn->waitExit(0));
    EXPECT_TRUE(stubborn->view());
}

TEST(SwayFixture, KeysReachTheCompositorsBindingsAndTheFocusedWindow) {
    const std::string touched = "alt-tab-was-here";
    std::string why;
    auto sway = SwayHeadless::start(
        {.config = {"bindsym Mod1+Tab exec touch $bin/../home/" + touched}}, &why);
    ASSERT_TRUE(sway) << why;
    // The keyboard first: a client asks for the seat's keyboard once the seat has one.
    auto keys = VirtualKeyboard::create(*sway, &why);
    ASSERT_TRUE(keys) << why;
    auto window = TestWindow::open(*sway, {.appId = "typed", .title = "입력"}, &why);
    ASSERT_TRUE(window) << why;
    ASSERT_TRUE(window->waitLine("keyboard-enter", 3));

    ASSERT_TRUE(keys->type("a"));
    EXPECT_EQ(window->waitLine("key ", 2), "key " + std::to_string(KEY_A));
    // Alt is a modifier only when the compositor is told the state: the binding needs it.
    ASSERT_TRUE(keys->chord(KEY_LEFTALT, {KEY_TAB}));
    const std::string file = sway->folder() + "/home/" + touched;
    EXPECT_TRUE(sway->waitFor([&] { return fs::exists(file); }, 5));
    // A bound chord is the compositor's: the window sees Alt, not Tab.
    ASSERT_TRUE(keys->type("Z"));
    auto line = window->waitLine("key " + std::to_string(KEY_Z), 2);
    EXPECT_TRUE(line);
}

TEST(SwayFixture, ThePointerMovesAndClicksWhereItIsSent) {
    std::string why;
    auto sway = SwayHeadless::start({.width = 1000, .height = 600}, &why);
    ASSERT_TRUE(sway) << why;
    auto left = TestWindow::open(*sway, {.appId = "left", .title = "왼쪽"}, &why);
    ASSERT_TRUE(left) << why;
    auto right = TestWindow::open(*sway, {.appId = "right", .title = "오른쪽"}, &why);
    ASSERT_TRUE(right) << why;
    auto pointer = VirtualPointer::create(*sway, &why);
    ASSERT_TRUE(pointer) << why;

    // Two tiled side by side, without borders: the left one covers x 0..499. (Where the
    // pointer was before comes first.)
    ASSERT_TRUE(pointer->moveTo(120, 200));
    EXPECT_TRUE(left->waitLine("pointer 120 200", 2));
    ASSERT_TRUE(pointer->moveTo(130, 210));
    EXPECT_EQ(left->waitLine("pointer ", 2), "pointer 130 210");
    ASSERT_TRUE(pointer->click(BTN_LEFT));
    EXPECT_EQ(left->waitLine("button ", 2), "button " + std::to_string(BTN_LEFT));
    // The click focuses it.
    EXPECT_TRUE(sway->waitFor([&] { return sway->focusedAppId() == "left"; }, 2));
    ASSERT_TRUE(pointer->moveTo(700, 100));
    EXPECT_TRUE(right->waitLine("pointer 200 100", 2));
}

}  // namespace
}  // namespace pennik::wltest
