#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/switcher/SwitcherFixture.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

class SwitcherKeys : public SwitcherDesktopTest {
  protected:
    static constexpr std::uint64_t kOpt = kFlagAlternate;
    // True when the key-down reached the application in front.
    bool type(char c) {
        auto key = std::find_if(KeyTap::letters.begin(), KeyTap::letters.end(),
                                [c](const KeyTap::LetterKey& k) { return k.letter == c; });
        return press(key->code);
    }
};

TEST_F(SwitcherKeys, OpeningListsTheWindowsMostRecentFirstAndLogsIt) {
    hold();
    tab();
    run(0.01);
    ASSERT_TRUE(switcher.isOpen());
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2}));
    const std::string first = std::to_string(s1) + "/" + std::to_string(safari->pid()) + " " +
                              std::to_string(m1) + "/" + std::to_string(memo->pid()) + " " +
                              std::to_string(k1) + "/" + std::to_string(kakao->pid()) + " " +
                              std::to_string(t1) + "/" + std::to_string(terminal->pid());
    EXPECT_EQ(sim.log().count("open desktop=false front=" + std::to_string(safari->pid()) +
                              " first=" + first),
              1u);
    release();
    run(1);
}

TEST_F(SwitcherKeys, AQuickTapSwitchesToThePreviousWindowWithoutThePanel) {
    hold();
    tab();
    release();
    run(1);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_EQ(panel.presents, 0);
    EXPECT_TRUE(panel.draws.empty());
    // The release was queued before the panel's preparation: it went first, and the list was
    // gone by then.
    EXPECT_TRUE(panel.prepares.empty());
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{m1}));
    EXPECT_TRUE(inFront(m1));
    EXPECT_FALSE(tapOpen());
}

TEST_F(SwitcherKeys, HoldingShowsThePanelAfterTheDelayAndTabsMoveOn) {
    hold();
    tab();
    run(0.09);
    EXPECT_TRUE(switcher.isOpen());
    EXPECT_EQ(switcher.index(), 1);
    EXPECT_FALSE(panel.visible);
    // Made ready while the list waits to be shown, with what will be shown.
    ASSERT_EQ(panel.prepares.size(), 1u);
    EXPECT_TRUE(panel.draws.empty());
    run(0.02);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.presents, 1);
    ASSERT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2}));
    std::vector<std::uint32_t> prepared;
    for (const auto& tile : panel.prepares[0].tiles) prepared.push_back(tile.id);
    EXPECT_EQ(prepared, panel.tileIds());
    EXPECT_TRUE(panel.last().tiles[1].selected);

    tab();
    tab();
    run(0.01);
    EXPECT_EQ(switcher.index(), 3);
    EXPECT_EQ(panel.selections.back(), 3);
    release();
    run(1);
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{t1}));
    EXPECT_TRUE(inFront(t1));
}

TEST_F(SwitcherKeys, ShiftStartsFromTheLastWindow) {
    hold(kCmd | kShift);
    tab();
    run(0.01);
    EXPECT_EQ(switcher.index(), 4);
    release();
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{s2}));
    EXPECT_TRUE(inFront(s2));
}

TEST_F(SwitcherKeys, GraveAccentListsTheFrontApplicationOnly) {
    hold();
    press(KeyTap::kGrave);
    run(0.2);
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{s1, s2}));
    EXPECT_EQ(switcher.onlyApp(), safari->pid());
    EXPECT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, s2}));
    release();
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{s2}));
    EXPECT_TRUE(inFront(s2));
}

TEST_F(SwitcherKeys, ControlKeepsTheListOpenAfterReleaseUntilReturn) {
    hold(kCmd | kCtrl);
    tab();
    run(0.001);
    EXPECT_TRUE(panel.visible);  // no delay in sticky mode
    release();
    run(2);
    EXPECT_TRUE(switcher.isOpen());
    EXPECT_TRUE(focusRequests().empty());
    EXPECT_TRUE(sim.dispatch().activeTimers().empty());  // no watchdog
    press(KeyTap::kRightArrow);
    EXPECT_FALSE(press(KeyTap::kReturn));
    run(1);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{k1}));
    EXPECT_TRUE(inFront(k1));
}

TEST_F(SwitcherKeys, TypingFiltersAndDeleteErasesButNeverCloses) {
    hold();
    tab();
    // z z d: the initials of 카카오톡 on the two-set keyboard.
    for (char c : std::string("zzd")) EXPECT_FALSE(type(c));
    run(0.01);
    EXPECT_TRUE(panel.visible);  // typing shows the panel at once
    EXPECT_EQ(ids(switcher.shown()), (std::vector<std::uint32_t>{k1}));
    EXPECT_EQ(switcher.index(), 0);
    EXPECT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{k1}));
    EXPECT_EQ(panel.last().searchLabel.text, "ㅋㅋㅇ  ·  zzd");

    for (int i = 0; i < 3; ++i) press(KeyTap::kDelete);
    run(0.01);
    EXPECT_EQ(switcher.query(), "");
    EXPECT_EQ(switcher.shown().size(), 5u);
    EXPECT_TRUE(panel.last().searchLabel.hidden);

    press(KeyTap::kDelete);  // typing happened: nothing to close
    run(1);
    EXPECT_EQ(sim.count(Kind::axPress), 0u);
    EXPECT_EQ(switcher.all().size(), 5u);
    EXPECT_TRUE(switcher.isOpen());
    release();
    run(1);
}

TEST_F(SwitcherKeys, DeleteBeforeTypingClosesTheSelectedWindow) {
    hold();
    tab();
    sim.keys().keyDown(KeyTap::kDelete, false);
    sim.keys().keyDown(KeyTap::kDelete, true);  // auto-repeat never closes
    sim.keys().keyUp(KeyTap::kDelete);
    run(0.01);
    EXPECT_TRUE(panel.visible);
    run(1.5);
    const auto presses = sim.requests(Kind::axPress);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(sim.findWindow(m1), nullptr);
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{s1, k1, t1, s2}));
    EXPECT_EQ(switcher.index(), 1);  // the same place, now 카카오톡
    EXPECT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, k1, t1, s2}));
    EXPECT_TRUE(switcher.isOpen());
    release();
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{k1}));
}

TEST_F(SwitcherKeys, DigitsPickDirectlyOnlyWithTheNumbersSwitch) {
    program->prefs.set(Prefs::Switch::numbers, false);
    hold();
    tab();
    press(20);  // 3
    run(0.3);
    EXPECT_TRUE(switcher.isOpen());
    EXPECT_TRUE(focusRequests().empty());
    for (const auto& tile : panel.last().tiles) EXPECT_EQ(tile.number, "");

    program->prefs.set(Prefs::Switch::numbers, true);
    press(25);  // 9: beyond the list
    run(0.01);
    EXPECT_TRUE(switcher.isOpen());
    press(20);
    run(1);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(tapOpen());
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{k1}));
    EXPECT_TRUE(inFront(k1));
    release();
    run(0.5);
    EXPECT_EQ(focusRequests().size(), 1u);
}

TEST_F(SwitcherKeys, EscapeCancelsAndKeysFlowToApplicationsAgain) {
    hold();
    tab();
    run(0.2);
    EXPECT_FALSE(press(KeyTap::kEscape));
    run(0.01);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(tapOpen());
    EXPECT_TRUE(press(12));  // ⌘Q reaches Safari
    release();
    run(1);
    EXPECT_TRUE(focusRequests().empty());
    EXPECT_TRUE(inFront(s1));
}

TEST_F(SwitcherKeys, AMissedReleaseIsCommittedAfterThreeWatchdogTicks) {
    hold();
    tab();
    run(0.01);
    EXPECT_EQ(sim.dispatch().activeTimers().size(), 1u);
    EXPECT_DOUBLE_EQ(sim.dispatch().activeTimers()[0].interval, 0.15);
    sim.keys().setHeldFlags(0);  // the tap never hears of it
    run(0.43);                   // two ticks
    EXPECT_TRUE(switcher.isOpen());
    run(0.02);  // the third
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(tapOpen());
    EXPECT_TRUE(sim.dispatch().activeTimers().empty());
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{m1}));
    EXPECT_TRUE(inFront(m1));
}

TEST_F(SwitcherKeys, OnlyThreeMissesInARowCommit) {
    hold();
    tab();
    run(0.075);  // halfway between watchdog ticks, every 0.15 s from the opening
    sim.keys().setHeldFlags(0);
    run(0.15);  // a miss
    sim.keys().setHeldFlags(kCmd);
    run(0.15);  // held again: the count starts over
    sim.keys().setHeldFlags(0);
    run(0.3);  // two misses
    EXPECT_TRUE(switcher.isOpen());
    EXPECT_TRUE(focusRequests().empty());
    run(0.15);  // the third in a row
    EXPECT_FALSE(switcher.isOpen());
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{m1}));
}

TEST_F(SwitcherKeys, WithOptionAsTheHoldKeyTheWatchdogWatchesOption) {
    sim.defaults().set(Prefs::kHold, "option");
    ASSERT_TRUE(program->tap.start());  // the settings change reloads the tap
    hold(kOpt);
    tab();
    run(1);
    EXPECT_TRUE(switcher.isOpen());  // ⌥ is held, ⌘ is not: no miss
    EXPECT_TRUE(focusRequests().empty());
    sim.keys().setHeldFlags(0);  // released, and the tap never hears of it
    run(0.5);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(tapOpen());
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{m1}));
    EXPECT_TRUE(inFront(m1));
}

TEST_F(SwitcherKeys, MovingKeysShowThePanelWithoutWaitingForTheDelay) {
    struct Case {
        std::int64_t key;
        int index;  // from the second tile; the five windows make one row
    };
    const std::vector<Case> cases{{KeyTap::kTab, 2},
                                  {KeyTap::kLeftArrow, 0},
                                  {KeyTap::kRightArrow, 2},
                                  {KeyTap::kUpArrow, 1},
                                  {KeyTap::kDownArrow, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int presents = panel.presents;
        hold();
        tab();
        press(c.key);
        run(0.01);
        EXPECT_TRUE(panel.visible);
        EXPECT_EQ(panel.presents, presents + 1);
        EXPECT_EQ(switcher.index(), c.index);
        ASSERT_FALSE(panel.selections.empty());
        EXPECT_EQ(panel.selections.back(), c.index);
        press(KeyTap::kEscape);
        release();
        run(0.01);
        ASSERT_FALSE(switcher.isOpen());
    }
    EXPECT_TRUE(focusRequests().empty());
}

TEST_F(SwitcherKeys, EachOpeningStartsAfresh) {
    // ⌘` lists Safari only; a letter is typed, then the list is cancelled.
    hold();
    press(KeyTap::kGrave);
    EXPECT_FALSE(type('k'));
    run(0.01);
    ASSERT_EQ(switcher.onlyApp(), safari->pid());
    ASSERT_EQ(switcher.query(), "k");
    press(KeyTap::kEscape);
    release();
    // ⌃⌘Tab: sticky, cancelled.
    hold(kCmd | kCtrl);
    tab();
    run(0.01);
    ASSERT_TRUE(switcher.sticky());
    press(KeyTap::kEscape);
    release();
    run(0.01);
    ASSERT_FALSE(switcher.isOpen());

    // A plain ⌘Tab keeps nothing of either.
    hold();
    tab();
    run(0.05);
    ASSERT_TRUE(switcher.isOpen());
    EXPECT_EQ(switcher.onlyApp(), std::nullopt);
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2}));
    EXPECT_EQ(switcher.query(), "");
    EXPECT_FALSE(switcher.sticky());
    EXPECT_FALSE(panel.visible);                          // the show delay is back
    EXPECT_EQ(sim.dispatch().activeTimers().size(), 1u);  // and the watchdog
    press(KeyTap::kDelete);  // nothing typed in this list: 메모 closes
    run(1.5);
    EXPECT_EQ(sim.count(Kind::axPress), 1u);
    EXPECT_EQ(sim.findWindow(m1), nullptr);
    release();
    run(1);
}

TEST_F(SwitcherKeys, ATapDisabledByTimeOutIsBackForTheNextSwitch) {
    sim.keys().disableTaps(kTapDisabledByTimeout);
    EXPECT_TRUE(sim.keys().tapEnabled());
    hold();
    tab();
    release();
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{m1}));
    EXPECT_TRUE(inFront(m1));
}

TEST_F(SwitcherKeys, AQuickCancelAndReopenKeepsTheKeysWithTheList) {
    // The tap has opened again before the main thread hears of the cancel:
    // the cancel must not close the tap's new list.
    hold();
    tab();
    press(KeyTap::kEscape);
    tab();
    run(0.01);
    EXPECT_TRUE(switcher.isOpen());
    EXPECT_TRUE(tapOpen());
    EXPECT_FALSE(press(12));  // q is a search letter, not ⌘Q for Safari
    run(0.01);
    EXPECT_EQ(switcher.query(), "q");
    release();
    run(1);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(tapOpen());
}

TEST_F(SwitcherKeys, AClickClosingTheOldListLeavesTheTapsNewListAlone) {
    // The tap has closed and reopened (Escape, Tab) while the main thread,
    // not yet aware, dismisses the old list for a click outside the panel.
    hold();
    tab();
    run(0.2);
    ASSERT_TRUE(panel.visible);
    sim.mouse().click(Point{5, 5});  // reaches the main thread before the keys below
    press(KeyTap::kEscape);
    tab();
    run(0.01);
    EXPECT_TRUE(switcher.isOpen());
    EXPECT_TRUE(tapOpen());
    EXPECT_FALSE(press(12));  // q still searches: ⌘Q never reaches Safari
    run(0.01);
    EXPECT_EQ(switcher.query(), "q");
}

TEST_F(SwitcherKeys, TileClicksAndOutsideClicksComeBackToTheSwitcher) {
    hold(kCmd | kCtrl);
    tab();
    run(0.01);
    ASSERT_TRUE(panel.visible);
    panel.last().tiles[2].close();  // close mark on 카카오톡
    run(1.5);
    EXPECT_EQ(sim.findWindow(k1), nullptr);
    ASSERT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, m1, t1, s2}));
    sim.mouse().click(Point{5, 5});
    run(0.001);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(tapOpen());
    EXPECT_TRUE(focusRequests().empty());

    release();
    hold(kCmd | kCtrl);
    tab();
    run(0.01);
    panel.last().tiles[2].pick();
    run(1);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{t1}));
    EXPECT_TRUE(inFront(t1));
}

}  // namespace
}  // namespace pennik

namespace pennik {
namespace {

TEST_F(SwitcherKeys, UpAndDownMoveThroughTheRowsOfTheGrid) {
    // Thirteen windows of 800 × 600 make rows of five, five and three.
    for (int i = 0; i < 8; ++i) window(*terminal, "탭 " + std::to_string(i));
    settle();
    struct Case {
        std::int64_t key;
        int index;  // from the second tile of the first row
    };
    const std::vector<Case> cases{{KeyTap::kDownArrow, 6}, {KeyTap::kUpArrow, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sim.clearRequests();
        hold();
        tab();
        run(0.01);
        ASSERT_EQ(switcher.shown().size(), 13u);
        ASSERT_EQ(switcher.grid().rows().size(), 3u);
        ASSERT_EQ(switcher.index(), 1);
        press(c.key);
        run(0.01);
        EXPECT_EQ(switcher.index(), c.index);
        const std::uint32_t chosen = switcher.shown().at(static_cast<std::size_t>(c.index)).id;
        release();
        run(1);
        EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{chosen}));
    }
}

TEST_F(SwitcherKeys, WithoutAScreenTabStaysWithinTheNarrowedList) {
    hold();
    tab();
    press(KeyTap::kEscape);  // one opening laid out on the screen
    release();
    run(0.01);
    sim.removeDisplay(sim.displays().front());
    ASSERT_TRUE(sim.displays().empty());

    hold();
    tab();
    type('s');
    type('a');
    type('f');  // Safari's two windows
    run(0.01);
    ASSERT_EQ(ids(switcher.shown()), (std::vector<std::uint32_t>{s1, s2}));
    tab();
    tab();  // past the last: back to the first
    run(0.01);
    EXPECT_EQ(switcher.index(), 0);
    release();
    run(1);
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{s1}));
}

}  // namespace
}  // namespace pennik
