/*
 * Drives the settings window's widgets over the simulated desktop. Labels and buttons are looked
 * up by object name, and their texts, visibility and geometry are compared with the model, the
 * stored preferences and what the simulator recorded. A test sets whatever the first drawing
 * depends on (words, displays, trust, held chords) before launch(), then clicks buttons or changes
 * the simulator behind the window's back. Changes of the second kind reach the window through a
 * poll, a retry or queued work, so run(), settle() or runFor(0) has to come before the next look.
 */
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "tests/app/view/ViewFixture.h"

namespace pennik {
namespace {

using S = std::vector<std::string>;

// The text lists are compared whole and in order, so a row that is added, dropped, moved or
// reworded fails here. Tests further down pick texts by index from the same lists and need the
// same order.
TEST_F(ViewTest, TheWindowIsTitledFixedAndHoldsEveryText) {
    launch();  // the first launch shows it
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "펜닉 설정");
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    // This is the content alone, without the title bar. It has its full 680 only because the
    // simulator's default display leaves room; a short display gives less.
    EXPECT_EQ(window->centralWidget()->size(), QSize(520, 680));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(text("title").toStdString(), "펜닉");
    EXPECT_EQ(text("subtitle").toStdString(), "맥에서도 윈도우처럼 창 하나하나를 바꿉니다.");
    EXPECT_EQ(texts("sectionTitle"),
              (S{"권한", "단축키", "바탕화면에서", "목록에 넣을 창", "쓰는 법", "그 밖에"}));
    EXPECT_EQ(texts("rowTitle"),
              (S{"손쉬운 사용", "화면 기록", "창 바꾸기", "같은 앱의 창만 바꾸기",
                 "숫자로 바로 고르기", "고른 창만 열기", "다른 데스크탑의 창", "최소화한 창",
                 "이 화면의 창만", "로그인할 때 자동 실행"}));
    EXPECT_EQ(texts("rowExplanation"),
              (S{"단축키를 받고 창을 바꾸는 데 꼭 필요합니다.",
                 "창 미리보기에 씁니다. 끄면 앱 아이콘이 보입니다.\n그림은 이 맥의 메모리에만 "
                 "두고 저장하지 않습니다.",
                 "윈도우 키보드의 Alt 자리는 맥의 Command(⌘)입니다.",
                 "Command(⌘) + ` 키로 지금 앱의 창만 봅니다.",
                 "목록이 열렸을 때 1~9를 누르면 그 창으로 갑니다.",
                 "바탕화면 보기에서 고르면 그 창 하나만 나옵니다.\n끄면 맥처럼 모든 창이 함께 "
                 "돌아옵니다.",
                 "전체 화면으로 쓰는 앱도 함께 보입니다.", "고르면 원래 크기로 돌아옵니다.",
                 "목록이 열리는 화면에 있는 창만 보입니다.\n두 화면에 걸친 창은 더 많이 놓인 "
                 "화면의 창으로 칩니다.",
                 "맥을 켜면 바로 쓸 수 있습니다."}));
    EXPECT_EQ(texts("tipKeys"), (S{"⌘Tab 톡", "⌘ 누른 채 Tab", "⌘ 떼기", "⌃⌘Tab", "글자 치기",
                                   "← → ↑ ↓", "Delete(⌫)", "Esc"}));
    EXPECT_EQ(texts("tipDescription"),
              (S{"바로 앞에 쓰던 창으로", "다음 창 (⇧와 함께면 이전 창)", "고른 창으로 바꾸기",
                 "손을 떼도 목록이 그대로", "창 찾기. 카카오톡은 ㅋㅋㅇ도 됩니다",
                 "목록에서 옮겨 다니기", "고른 창 닫기", "그만두기"}));
    EXPECT_EQ(find<QAbstractButton>("hold.command")->text().toStdString(), "⌘Tab");
    EXPECT_EQ(find<QAbstractButton>("hold.option")->text().toStdString(), "⌥Tab");
    // The two permissions start out different: capture still has a button to press, while
    // accessibility is granted and shows a label.
    EXPECT_EQ(find<QAbstractButton>("permission.capture.button")->text().toStdString(), "켜기…");
    EXPECT_EQ(text("permission.accessibility.label").toStdString(), "켜져 있습니다");
}

// The window on a desktop that speaks the Mac's words and on one that speaks a PC's.
class WordsTest : public ViewTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Only the parameter is applied here. The test calls launch() itself, so the words are in
    // place before the window is built; false leaves the simulator's default words.
    void SetUp() override {
        if (GetParam()) sim.settings.words = DesktopWords::pc();
    }
};
// The generator replaces the numeric suffix in the test name, so a failure reads /mac or /pc
// instead of /0 or /1.
INSTANTIATE_TEST_SUITE_P(Desktops, WordsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "pc" : "mac"; });

// AltTab and Witch bring up the rivals' banner, and Tarvik adds the sibling's when the hold key is
// one it shares. The layout is therefore checked with banners taking up room, once for each hold
// key.
TEST_P(WordsTest, NoTextIsClippedAndNoRowsOverlap) {
    sim.launch({.name = "AltTab", .bundleId = "com.lwouis.alt-tab-macos"});
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.Witch"});
    sim.launch({.name = "Tarvik", .executable = "/Applications/Tarvik.app/Contents/MacOS/Tarvik"});
    launch();
    for (HoldKey hold : allHoldKeys) {
        model().setHold(hold);
        // Qt lays widgets out again from posted events. Without this turn of the event loop the
        // sizes below could still belong to the previous hold key's texts.
        QApplication::processEvents();
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // A hidden banner's labels may have no up-to-date geometry, so they are left out.
            // isVisibleTo asks about visibility relative to the window, not whether the label is
            // scrolled into view.
            if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
            const std::string what =
                label->objectName().toStdString() + ": " + label->text().toStdString();
            // A wrapping label is clipped when it is too low for its width, a single-line one when
            // it is too narrow for its text, so each kind is measured along the side that can
            // fail.
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what;
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << what;
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
            // Some air on either side, not a text that touches the border.
            EXPECT_GE(button->width(),
                      button->fontMetrics().horizontalAdvance(button->text()) + 2 * 6)
                << button->text().toStdString();
        }
        std::vector<QRect> rows;
        // A widget's position is relative to its parent, so rows in different parents can be
        // compared only after mapping them to the window.
        for (QWidget* row : window->findChildren<QWidget*>("row"))
            rows.push_back(QRect(row->mapTo(window, QPoint()), row->size()));
        // Ten is the number of row titles in the first test. If the rows lost their object name,
        // the list would be empty and the loops below would pass without comparing anything.
        ASSERT_EQ(rows.size(), 10u);
        // Starting j after i compares each pair once, 45 pairs for ten rows. Rows that merely
        // touch pass: one covering y 0 to 39 does not intersect one that starts at 40.
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = i + 1; j < rows.size(); ++j)
                EXPECT_FALSE(rows[i].intersects(rows[j])) << i << " and " << j;
    }
}

TEST_F(ViewTest, APcDesktopsWordsNameItsKeysAndTheComputer) {
    sim.settings.words = DesktopWords::pc();
    sim.launch({.name = "Tarvik", .executable = "/Applications/Tarvik.app/Contents/MacOS/Tarvik"});
    launch();
    EXPECT_EQ(text("subtitle").toStdString(), "창 하나하나를 미리 보며 키보드로 바꿉니다.");
    EXPECT_EQ(find<QAbstractButton>("hold.command")->text().toStdString(), "Alt+Tab");
    EXPECT_EQ(find<QAbstractButton>("hold.option")->text().toStdString(), "Super+Tab");
    EXPECT_EQ(
        texts("rowExplanation"),
        (S{"단축키를 받고 창을 바꾸는 데 꼭 필요합니다.",
           "창 미리보기에 씁니다. 끄면 앱 아이콘이 보입니다.\n그림은 이 컴퓨터의 메모리에만 "
           "두고 저장하지 않습니다.",
           "Alt는 스페이스바 옆의 키, Super는 윈도우 로고가 있는 키입니다.",
           "Alt + ` 키로 지금 앱의 창만 봅니다.", "목록이 열렸을 때 1~9를 누르면 그 창으로 갑니다.",
           "바탕화면 보기에서 고르면 그 창 하나만 나옵니다.\n끄면 모든 창이 함께 돌아옵니다.",
           "다른 가상 데스크탑에 둔 창도 함께 보입니다.", "고르면 원래 크기로 돌아옵니다.",
           "목록이 열리는 화면에 있는 창만 보입니다.\n두 화면에 걸친 창은 더 많이 놓인 화면의 "
           "창으로 칩니다.",
           "로그인하면 바로 쓸 수 있습니다."}));
    EXPECT_EQ(texts("tipKeys"), (S{"Alt+Tab 톡", "Alt 누른 채 Tab", "Alt 떼기", "Ctrl+Alt+Tab",
                                   "글자 치기", "← → ↑ ↓", "Delete", "Esc"}));
    // This is the one tip description that names a modifier key, so it is the one that differs in
    // a PC's words.
    EXPECT_EQ(texts("tipDescription")[1], "다음 창 (Shift와 함께면 이전 창)");

    // Option is the key these words call Super. One click has to bring up the sibling's banner and
    // rewrite each text that names the hold key.
    find<QAbstractButton>("hold.option")->click();
    EXPECT_EQ(text("banner.sibling.message").toStdString(),
              "타빅의 빠른 번역도 Super+Tab을 씁니다. 한쪽을 바꾸십시오.");
    EXPECT_EQ(texts("rowExplanation")[3], "Super + ` 키로 지금 앱의 창만 봅니다.");
    // Only the first four tips contain the hold key; the slice leaves out the rest, which stay the
    // same.
    const S keys = texts("tipKeys");
    EXPECT_EQ(S(keys.begin(), keys.begin() + 4),
              (S{"Super+Tab 톡", "Super 누른 채 Tab", "Super 떼기", "Ctrl+Super+Tab"}));

    // Nothing anywhere in the window, shown or not, speaks of the Mac or its keys.
    for (HoldKey hold : allHoldKeys) {
        // Texts are rewritten with the hold key, so the search is repeated for each one.
        model().setHold(hold);
        QStringList all{window->windowTitle()};
        // findChildren also returns hidden widgets, so banners that are not showing are searched
        // as well.
        for (QLabel* label : window->findChildren<QLabel*>()) all << label->text();
        // Accessible names are read out by a screen reader and not drawn, so a Mac word left in
        // one would not be noticed by looking at the window.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            all << button->text() << button->accessibleName();
        for (QAction* action : window->findChildren<QAction*>()) all << action->text();
        // The search is for substrings: 맥 or Command inside a longer word fails too.
        for (const QString& t : all)
            for (const char* mac : {"⌘", "⌥", "⌃", "⇧", "⌫", "맥", "Command", "Option"})
                EXPECT_FALSE(t.contains(QString::fromUtf8(mac))) << t.toStdString();
    }
}

// Whether the sibling matters depends on the hold key: the same running Tarvik brings no banner
// with Command and one with Option.
TEST_F(ViewTest, BannersByRivalsHoldKeyAndSibling) {
    sim.launch({.name = "Tarvik", .executable = "/Applications/Tarvik.app/Contents/MacOS/Tarvik"});
    launch();
    // ⌘ with the sibling running: no banner.
    EXPECT_FALSE(shown("banner.others"));
    EXPECT_FALSE(shown("banner.sibling"));
    find<QAbstractButton>("hold.option")->click();
    EXPECT_EQ(prefs().hold(), HoldKey::option);
    EXPECT_TRUE(shown("banner.sibling"));
    EXPECT_EQ(text("banner.sibling.title").toStdString(), "타빅과 단축키가 겹칩니다");

    sim.launch({.name = "AltTab", .bundleId = "com.lwouis.alt-tab-macos"});
    sim.launch({.name = "Witch", .bundleId = "com.manytricks.Witch"});
    // These two started after the window opened, so the model learns of them from its poll and
    // time has to pass. The click above needed no such wait.
    run(1.5);
    ASSERT_TRUE(shown("banner.others"));
    EXPECT_EQ(text("banner.others.title").toStdString(), "AltTab, Witch도 켜져 있습니다");
    EXPECT_EQ(text("banner.others.message").toStdString(),
              "같은 단축키를 쓰면 서로 겹칩니다. 하나만 켜 두십시오.");
    // Warnings first, the rivals' above the sibling's.
    EXPECT_LT(find("banner.others")->y(), find("banner.sibling")->y());
    // y() is relative to the parent, so these comparisons mean something only while banners and
    // sections share one parent widget.
    EXPECT_LT(find("banner.sibling")->y(), find("section")->y());
}

TEST_F(ViewTest, ABannerNamesTheChordsAnotherProgramHolds) {
    // The window manager holds ⌘Tab: the tap has ⌘` only.
    sim.keys().holdElsewhere(kFlagCommand, 48, {"Alt+Tab"});
    launch();
    ASSERT_TRUE(shown("banner.keys"));
    EXPECT_EQ(text("banner.keys.title").toStdString(), "받을 수 없는 단축키: ⌘Tab");
    EXPECT_LT(find("banner.keys")->y(), find("section")->y());
    // No window manager this program knows how to change: nothing to offer but the advice.
    EXPECT_FALSE(shown("banner.keys.action"));

    // Another hold key is free: the tap has it and the banner goes.
    find<QAbstractButton>("hold.option")->click();
    // The simulator still holds the old chord. The banner goes because the new hold key no longer
    // needs it, and clicking back to Command below brings it up again.
    EXPECT_FALSE(shown("banner.keys"));
    EXPECT_TRUE(sim.keys().tapEnabled());

    // Freed by hand while the program runs: the banner follows the retry.
    find<QAbstractButton>("hold.command")->click();
    ASSERT_TRUE(shown("banner.keys"));
    sim.keys().letGo(kFlagCommand, 48);
    // The test triggers the retry itself, and runFor(0) gives queued work a turn without virtual
    // time passing. The banner therefore has to go because of the retry, not because of a later
    // poll.
    sim.keys().retryChords();
    sim.dispatch().runFor(0);
    EXPECT_FALSE(shown("banner.keys"));
}

TEST_F(ViewTest, TextsFollowTheHoldKeyAtOnce) {
    launch();
    EXPECT_TRUE(find<QAbstractButton>("hold.command")->isChecked());
    // The change is made in the model and not by a click, so it checks the way from model to
    // widgets. Nothing runs between it and the expectations: the window has to update within the
    // call.
    model().setHold(HoldKey::option);
    EXPECT_TRUE(find<QAbstractButton>("hold.option")->isChecked());
    EXPECT_EQ(texts("rowExplanation")[3], "Option(⌥) + ` 키로 지금 앱의 창만 봅니다.");
    const S keys = texts("tipKeys");
    EXPECT_EQ(S(keys.begin(), keys.begin() + 4),
              (S{"⌥Tab 톡", "⌥ 누른 채 Tab", "⌥ 떼기", "⌃⌥Tab"}));
}

TEST_F(ViewTest, ATrustGrantedWhileOpenTurnsTheButtonGreenWithinAPoll) {
    sim.settings.trusted = false;
    launch();
    EXPECT_TRUE(shown("permission.accessibility.button"));
    EXPECT_FALSE(shown("permission.accessibility.granted"));
    // The click only opens the system's settings page and grants nothing. Trust changes separately
    // below, as it would when the user acts there.
    find<QAbstractButton>("permission.accessibility.button")->click();
    EXPECT_EQ(sim.requests(SimRequest::Kind::openURL).back().text,
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    // With notify off, no notification announces the change made after 0.05 s, so polling has to
    // find it within the 1.5 s that follow.
    sim.changeTrust(true, 0.05, /*notify=*/false);
    run(1.5);
    EXPECT_TRUE(shown("permission.accessibility.granted"));
    EXPECT_FALSE(shown("permission.accessibility.button"));

    find<QAbstractButton>("permission.capture.button")->click();
    EXPECT_EQ(sim.requests(SimRequest::Kind::openURL).back().text,
              "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
}

// Where no setting gives window pictures (Wayland), the row says so and offers nothing to press.
TEST_F(ViewTest, ACaptureNoSettingGivesIsNotAskedFor) {
    // Button, granted and unavailable are three states of one row, and exactly one may show. The
    // last check makes sure that the accessibility row is not affected.
    sim.capture().grantable = false;
    launch();
    EXPECT_FALSE(shown("permission.capture.button"));
    EXPECT_FALSE(shown("permission.capture.granted"));
    EXPECT_TRUE(shown("permission.capture.unavailable"));
    EXPECT_EQ(text("permission.capture.unavailable").toStdString(), "이 데스크탑에는 없습니다");
    EXPECT_FALSE(shown("permission.accessibility.unavailable"));
}

// A click is followed to three places: the button's own state, the stored preference and the
// model. A switch that only looked right would fail on the other two.
TEST_F(ViewTest, SwitchesStoreAndApplyWhatTheyShow) {
    launch();
    auto* numbers = find<QAbstractButton>("switch.numbers");
    EXPECT_TRUE(numbers->isChecked());
    numbers->click();
    EXPECT_FALSE(numbers->isChecked());
    EXPECT_FALSE(prefs().isOn(Prefs::Switch::numbers));
    EXPECT_FALSE(model().isOn(Prefs::Switch::numbers));
    // The one switch that starts off.
    auto* oneScreen = find<QAbstractButton>("switch.thisScreenOnly");
    EXPECT_FALSE(oneScreen->isChecked());
    oneScreen->click();
    EXPECT_TRUE(oneScreen->isChecked());
    EXPECT_TRUE(prefs().isOn(Prefs::Switch::thisScreenOnly));

    // Needs approval: the toggle falls back to what the system did.
    sim.loginItems().setStatus(LoginItemStatus::notRegistered);
    sim.loginItems().behaviour = SimLoginItems::Behaviour::needsApproval;
    auto* login = find<QAbstractButton>("switch.launchAtLogin");
    // The status was changed behind the window, so a poll has to bring the toggle to off first. If
    // it were still on, the click would ask to unregister instead of register.
    run(1.6);
    ASSERT_FALSE(login->isChecked());
    login->click();
    // A checkable button flips by itself when clicked, so it stays off only if the view sets it
    // back once registration has ended in requiresApproval.
    EXPECT_FALSE(login->isChecked());
    EXPECT_EQ(sim.loginItems().status(), LoginItemStatus::requiresApproval);
}

TEST_F(ViewTest, ShortcutsCloseAndMinimiseAndTheMainMenuQuits) {
    launch();
    // Qt delivers a window's shortcuts only while that window is active, so it is activated and
    // the event loop gets a turn before the key is sent.
    window->activateWindow();
    QApplication::processEvents();
    // Qt's ControlModifier stands for the Command key on a Mac and for Ctrl elsewhere, so one key
    // click covers both.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    // Hiding the widget is not enough: the policy changes back only if the controller was told
    // that the window closed.
    EXPECT_EQ(sim.self().policy, ActivationPolicy::accessory);

    delegate->openSettings();
    // The pointer from the first showing is still used here, so closing must hide the window and
    // not delete it.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(sim.self().policy, ActivationPolicy::regular);
    QApplication::processEvents();
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(window->isMinimized());
    delegate->openSettings();
    EXPECT_FALSE(window->isMinimized());

    QMenuBar* bar = window->menuBar();
    ASSERT_EQ(bar->actions().size(), 3);
    EXPECT_EQ(bar->actions()[0]->text().toStdString(), "펜닉");
    EXPECT_EQ(bar->actions()[1]->text().toStdString(), "파일");
    EXPECT_EQ(bar->actions()[2]->text().toStdString(), "윈도우");
    QAction* quit = bar->actions()[0]->menu()->actions().at(0);
    EXPECT_EQ(quit->text().toStdString(), "펜닉 종료");
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
    // trigger() runs the action without opening the menu. The simulated application only records
    // that it was terminated, so the test process goes on.
    quit->trigger();
    EXPECT_TRUE(sim.application().terminated());
}

TEST_F(ViewTest, OnAShortScreenTheWindowIsShortenedAndItsContentScrolls) {
    // The default display goes first, which leaves the short one as the only screen for the window
    // to be placed on.
    sim.removeDisplay(1);
    sim.addDisplay({.bounds = {0, 0, 1280, 600}});
    launch();
    // 600 less the menu bar, less 40: the frame is 535 high, whatever the title bar.
    const Rect frame = window->frame();
    EXPECT_DOUBLE_EQ(frame.height(), 575 - 40);
    // The 40 left over is shared out with 0.6 of it below the window: with y pointing up, the
    // bottom edge is at 24 and 16 remain above.
    EXPECT_DOUBLE_EQ(frame.minY(), 40 * 0.6);
    // height() leaves out the window frame, whose size depends on the platform, so only an upper
    // bound is checked.
    EXPECT_LT(window->height(), 680);
    auto* scroll = find<QScrollArea>("scroll");
    // A maximum above zero means the content is taller than the part that shows.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

// The chords in the desktop's words and in the order its tips write them.
TEST_F(ViewTest, TheKeysBannerWritesTheChordsAsTheDesktopDoes) {
    // The held chords are given in another spelling than the banner's: Alt+Shift+Control+Tab has
    // to come out as Ctrl+Alt+Shift+Tab, and grave as `. Chords from both calls end up in one
    // title.
    sim.settings.words = DesktopWords::pc();
    sim.keys().holdElsewhere(kFlagCommand, 48, {"Alt+Tab", "Alt+Shift+Control+Tab"});
    sim.keys().holdElsewhere(kFlagCommand, 50, {"Alt+grave"});
    launch();
    ASSERT_TRUE(shown("banner.keys"));
    EXPECT_EQ(text("banner.keys.title").toStdString(),
              "받을 수 없는 단축키: Alt+Tab, Ctrl+Alt+Shift+Tab, Alt+`");
}

// The window manager binds the chords: the banner names it and offers the one action,
// and after it says what was changed and offers it back.
TEST_F(ViewTest, TheKeysBannerTakesTheChordsFromTheWindowManagerAndGivesThemBack) {
    sim.settings.words = DesktopWords::pc();
    sim.windowManager().set({.name = "Openbox", .binds = {"Alt+Tab", "Alt+Shift+Tab"}});
    launch();
    settle();
    ASSERT_TRUE(shown("banner.keys"));
    EXPECT_EQ(text("banner.keys.title").toStdString(),
              "받을 수 없는 단축키: Alt+Tab, Alt+Shift+Tab");
    EXPECT_TRUE(text("banner.keys.message").startsWith(QString::fromUtf8("창 관리자(Openbox)가")));
    // One button serves both directions. The pointer is kept through the whole test while its text
    // changes from taking the chords to giving them back and then returns to the first.
    auto* action = find<QAbstractButton>("banner.keys.action");
    ASSERT_TRUE(shown("banner.keys.action"));
    EXPECT_EQ(action->text().toStdString(), "펜닉이 Alt+Tab을 쓰게 하기");
    EXPECT_EQ(sim.windowManager().state().frees, 0);  // nothing changed before the click

    action->click();
    // This is checked before settle(), while the work is still under way. click() does nothing on
    // a disabled button, so a second press cannot start the change twice.
    EXPECT_FALSE(action->isEnabled());  // while it runs
    settle();
    EXPECT_EQ(sim.windowManager().state().frees, 1);
    ASSERT_TRUE(shown("banner.keys"));
    EXPECT_EQ(text("banner.keys.title").toStdString(),
              "펜닉이 창 관리자(Openbox)의 단축키를 쓰고 있습니다");
    // The message has to contain the window manager's own account of what was changed, so the user
    // can see it before deciding to give the chords back.
    EXPECT_TRUE(text("banner.keys.message")
                    .contains(QString::fromStdString(sim.windowManager().changedText())));
    EXPECT_EQ(action->text().toStdString(), "돌려주기");
    EXPECT_TRUE(action->isEnabled());

    action->click();
    settle();
    EXPECT_EQ(sim.windowManager().state().givebacks, 1);
    // Giving back restores the conflict, so the banner must return to its first title and offer
    // instead of disappearing.
    EXPECT_EQ(action->text().toStdString(), "펜닉이 Alt+Tab을 쓰게 하기");
    EXPECT_EQ(text("banner.keys.title").toStdString(),
              "받을 수 없는 단축키: Alt+Tab, Alt+Shift+Tab");
}

}  // namespace
}  // namespace pennik
