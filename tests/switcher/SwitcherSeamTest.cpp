#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "tests/switcher/FakeDesktop.h"
#include "tests/switcher/RecordingPanel.h"

namespace pennik {
namespace {

using Kind = FakeDesktop::Call::Kind;

// The switcher on a desktop that only answers the seam: what it asks for, with which
// filter, and in which order against the panel. Keys go in through the simulated key source.
class SwitcherSeam : public ::testing::Test {
  protected:
    SimDesktop sim;
    RecordingPanel panel;
    FakeDesktop* desktop = nullptr;
    std::unique_ptr<Program> program;

    void SetUp() override {
        program = std::make_unique<Program>(sim.platform(), panel,
                                            [this](const Prefs&, AppLog&, ImageCache&) {
                                                auto made = std::make_unique<FakeDesktop>(panel);
                                                desktop = made.get();
                                                return std::unique_ptr<Desktop>(std::move(made));
                                            });
        desktop->frontApp = 10;
        desktop->windows = {window(1, 10, "터미널"), window(2, 20, "채팅"),
                            window(3, 10, "빌드 로그"), window(4, 30, "메모")};
        ASSERT_TRUE(program->launch());
        settle();
    }
    void TearDown() override {
        program->tap.stop();
        sim.dispatch().drain();
        program.reset();
    }
    static DesktopWindow window(std::uint32_t id, std::int32_t pid, std::string title) {
        return DesktopWindow{id, pid, std::move(title), Size{800, 600}, false};
    }
    void settle() { sim.dispatch().runUntilIdle(30); }
    void hold() { sim.keys().flagsChanged(kFlagCommand); }
    void release() {
        sim.keys().flagsChanged(0);
        settle();
    }
    void press(std::int64_t code) {
        sim.keys().keyDown(code);
        sim.keys().keyUp(code);
        settle();
    }
    void type(char c) {
        for (const KeyTap::LetterKey& key : KeyTap::letters)
            if (key.letter == c) press(key.code);
    }
    std::vector<std::uint32_t> shownIds() const {
        std::vector<std::uint32_t> ids;
        for (const DesktopWindow& w : program->switcher.shown()) ids.push_back(w.id);
        return ids;
    }
};

TEST_F(SwitcherSeam, EveryChangeIsListedWithTheFilterTheOpeningGot) {
    program->prefs.set(Prefs::Switch::minimized, false);
    hold();
    press(KeyTap::kGrave);  // the front application's windows only
    ASSERT_TRUE(program->switcher.isOpen());
    ASSERT_EQ(desktop->callsOf(Kind::open).size(), 1u);
    const Desktop::Filter opened = desktop->callsOf(Kind::open).front().filter;
    EXPECT_EQ(opened.onlyApp, 10);
    EXPECT_FALSE(opened.minimized);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{1, 3}));
    // One look at everything once the list is made, never before it.
    ASSERT_EQ(desktop->callsOf(Kind::rescan).size(), 1u);
    EXPECT_EQ(desktop->calls[1].kind, Kind::rescan);

    // Another application comes to the front meanwhile: the open list keeps its filter.
    desktop->frontApp = 20;
    desktop->at(3).title = "빌드 끝";
    desktop->report();
    settle();
    ASSERT_FALSE(desktop->callsOf(Kind::list).empty());
    for (const FakeDesktop::Call& call : desktop->callsOf(Kind::list))
        EXPECT_EQ(call.filter, opened);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(program->switcher.shown()[1].title, "빌드 끝");
    release();
}

TEST_F(SwitcherSeam, TheFocusIsAskedForWhileThePanelIsStillUp) {
    hold();
    press(KeyTap::kTab);
    press(KeyTap::kTab);  // Tab shows the panel at once
    ASSERT_TRUE(panel.visible);
    release();
    const auto focuses = desktop->callsOf(Kind::focus);
    ASSERT_EQ(focuses.size(), 1u);
    EXPECT_EQ(focuses.front().window, 3u);
    EXPECT_TRUE(focuses.front().panelVisible);
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(program->switcher.isOpen());
}

// The release asks for its window straight from the key tap, ahead of the main thread,
// but only for a pick the switcher has caught up with: then both ask for the same window.
struct AheadCase {
    const char* name;
    enum class Before { keyHandled, tabOnItsWay, windowGone } before;
    std::vector<std::uint32_t> ahead;
    std::uint32_t focused;
};

void PrintTo(const AheadCase& c, std::ostream* os) {
    *os << c.name;
}

class PickAhead : public SwitcherSeam, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(PickAhead, TheReleaseAsksAheadOnlyForThePickTheSwitcherWillMake) {
    hold();
    press(KeyTap::kTab);
    switch (GetParam().before) {
        case AheadCase::Before::keyHandled:
            press(KeyTap::kTab);
            break;
        case AheadCase::Before::tabOnItsWay:
            // Decided, not yet handled: the tap's last word from the switcher is the second.
            sim.keys().keyDown(KeyTap::kTab);
            sim.keys().keyUp(KeyTap::kTab);
            break;
        case AheadCase::Before::windowGone:
            // The selected window goes: the selection moves to the next, with no key.
            press(KeyTap::kTab);
            desktop->windows.erase(desktop->windows.begin() + 2);
            desktop->report();
            settle();
            break;
    }
    release();
    EXPECT_EQ(desktop->ahead(), GetParam().ahead);
    ASSERT_EQ(desktop->callsOf(Kind::focus).size(), 1u);
    EXPECT_EQ(desktop->callsOf(Kind::focus).front().window, GetParam().focused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickAhead,
    ::testing::Values(AheadCase{"EveryKeyHandled", AheadCase::Before::keyHandled, {3}, 3},
                      AheadCase{"ATabOnItsWay", AheadCase::Before::tabOnItsWay, {}, 3},
                      AheadCase{"TheSelectedWindowGone", AheadCase::Before::windowGone, {4}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitcherSeam, NothingIsAskedAheadForAListThatOpensAWindowAloneOrIsCancelled) {
    program->prefs.set(Prefs::Switch::desktopAlone, true);
    desktop->desktopShown = true;
    hold();
    press(KeyTap::kTab);
    release();
    EXPECT_EQ(desktop->callsOf(Kind::openAlone).size(), 1u);
    EXPECT_TRUE(desktop->ahead().empty());

    desktop->desktopShown = false;
    hold();
    press(KeyTap::kTab);
    press(KeyTap::kEscape);
    release();
    EXPECT_TRUE(desktop->ahead().empty());
    EXPECT_TRUE(desktop->callsOf(Kind::focus).empty());
}

TEST_F(SwitcherSeam, AWindowThatLeavesTakesItsTileAndTheSelectionStaysOnItsWindow) {
    hold();
    press(KeyTap::kTab);
    press(KeyTap::kTab);  // 3 is selected
    ASSERT_EQ(program->switcher.shown()[static_cast<std::size_t>(program->switcher.index())].id,
              3u);
    // Window 2 goes to another desktop, or away.
    desktop->windows.erase(desktop->windows.begin() + 1);
    desktop->report();
    settle();
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(program->switcher.index(), 1);
    release();
    ASSERT_EQ(desktop->callsOf(Kind::focus).size(), 1u);
    EXPECT_EQ(desktop->callsOf(Kind::focus).front().window, 3u);
}

TEST_F(SwitcherSeam, ATitleChangedWhileTheListIsOpenIsFoundByItsNewText) {
    desktop->windows.push_back(window(5, 40, "notes"));
    hold();
    press(KeyTap::kTab);
    desktop->at(5).title = "zoom meeting";
    desktop->report();
    settle();
    for (char c : std::string("zoom")) type(c);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{5}));
    release();
    ASSERT_EQ(desktop->callsOf(Kind::focus).size(), 1u);
    EXPECT_EQ(desktop->callsOf(Kind::focus).front().window, 5u);
}

TEST_F(SwitcherSeam, EveryNameOfAnApplicationFindsItsWindowsAndTheTileShowsOne) {
    desktop->names[10] = {"터미널", "Terminal", "gnome-terminal-server"};
    desktop->names[30] = {"메모", "Text Editor", "org.gnome.TextEditor"};
    hold();
    press(KeyTap::kTab);
    const int asked = desktop->nameAsks;
    for (char c : std::string("term")) type(c);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(panel.last().tiles.at(0).appName, "app 10");
    // The names are asked for once per application and opening, not at every letter.
    EXPECT_EQ(desktop->nameAsks - asked, 3);
    for (int i = 0; i < 4; ++i) press(KeyTap::kDelete);
    for (char c : std::string("termtext")) type(c);  // never across two names
    EXPECT_TRUE(shownIds().empty());
    for (int i = 0; i < 8; ++i) press(KeyTap::kDelete);
    for (char c : std::string("texted")) type(c);  // Text Editor, across its space
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(desktop->nameAsks - asked, 3);

    // A change report asks again: a name learnt late still counts.
    desktop->names[20] = {"카카오톡", "TextEdit helper"};
    desktop->at(2).title = "새 채팅";
    desktop->report();
    settle();
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{2, 4}));
    release();
}

TEST_F(SwitcherSeam, LettersTypeAsTheLayoutWritesThemAndByTheirPlace) {
    desktop->windows.push_back(window(5, 40, "Zoom Meeting"));
    desktop->names[20] = {"카카오톡"};
    hold();
    press(KeyTap::kTab);
    // "zoom" on a German board: z sits where a US board has y.
    auto key = [&](std::int64_t code, char32_t character) {
        sim.keys().post(kKeyDown, {code, kFlagCommand, false, character});
        sim.keys().post(kKeyUp, {code, kFlagCommand, false, character});
        settle();
    };
    const std::int64_t y = 16, o = 31, m = 46, z = 6, w = 13, d = 2, semicolon = 41;
    for (auto [code, c] : {std::pair{y, U'z'}, {o, U'o'}, {o, U'o'}, {m, U'm'}}) key(code, c);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(program->switcher.query(), "zoom");
    EXPECT_EQ(panel.last().searchLabel.text, "ㅛㅐㅐㅡ  ·  zoom");
    for (int i = 0; i < 4; ++i) press(KeyTap::kDelete);

    // On AZERTY, ㅋㅋㅇ are still the keys at the places of z z d; their w w d finds nothing.
    for (auto [code, c] : {std::pair{z, U'w'}, {z, U'w'}, {d, U'd'}}) key(code, c);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(panel.last().searchLabel.text, "ㅋㅋㅇ  ·  wwd");
    for (int i = 0; i < 3; ++i) press(KeyTap::kDelete);

    // AZERTY's m has no letter's place: it types by its character alone.
    for (auto [code, c] : {std::pair{w, U'z'}, {o, U'o'}, {o, U'o'}, {semicolon, U'm'}})
        key(code, c);
    EXPECT_EQ(shownIds(), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(panel.last().searchLabel.text, "zoom");
    release();
    ASSERT_EQ(desktop->callsOf(Kind::focus).size(), 1u);
    EXPECT_EQ(desktop->callsOf(Kind::focus).front().window, 5u);
}

TEST_F(SwitcherSeam, OverTheShownDesktopThePickOpensAlone) {
    struct Case {
        bool shown;
        bool alonePref;
        Kind expected;
    };
    for (const Case& c : {Case{true, true, Kind::openAlone}, Case{true, false, Kind::focus},
                          Case{false, true, Kind::focus}}) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << " pref " << c.alonePref);
        desktop->calls.clear();
        desktop->desktopShown = c.shown;
        program->prefs.set(Prefs::Switch::desktopAlone, c.alonePref);
        hold();
        press(KeyTap::kTab);
        release();
        ASSERT_EQ(desktop->calls.size(), 3u);  // open, rescan, the pick
        EXPECT_EQ(desktop->calls[2].kind, c.expected);
        EXPECT_EQ(desktop->calls[2].window, 2u);
    }
}

TEST_F(SwitcherSeam, TheScreenThePanelOpensOnChoosesTheWindowsWhenAskedTo) {
    // The first display is there from the start; the second, to its right, is the main one.
    const auto second = sim.addDisplay({.bounds = Rect(1440, 0, 1920, 1080)});
    sim.setMainDisplay(second);
    const std::vector<Rect> frames{Rect(0, 0, 1440, 900), Rect(1440, -180, 1920, 1080)};
    auto asked = [&] {
        desktop->calls.clear();
        hold();
        press(KeyTap::kTab);
        release();
        return desktop->callsOf(Kind::open).at(0).filter.screen;
    };
    EXPECT_EQ(asked(), std::nullopt);  // off by default
    program->prefs.set(Prefs::Switch::thisScreenOnly, true);
    EXPECT_EQ(asked(), (Desktop::OneScreen{frames, 1}));
    sim.setMainDisplay(1);
    EXPECT_EQ(asked(), (Desktop::OneScreen{frames, 0}));
    // A change report lists with the same filter.
    desktop->calls.clear();
    hold();
    press(KeyTap::kTab);
    desktop->report();
    settle();
    ASSERT_FALSE(desktop->callsOf(Kind::list).empty());
    EXPECT_EQ(desktop->callsOf(Kind::list).back().filter.screen, (Desktop::OneScreen{frames, 0}));
    release();
    // One screen holds every window: nothing to ask.
    sim.removeDisplay(second);
    EXPECT_EQ(asked(), std::nullopt);
}

}  // namespace
}  // namespace pennik
