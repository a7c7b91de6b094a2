// Typing on other layouts, on a real X server: the layout set through XKB as a user's desktop
// sets it, the keys sent by XTest at the places that layout puts the letters, and what the tap
// says typed run through the search over a few applications' names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Query.h"
#include "input/KeyTap.h"
#include "platform/sim/SimDesktop.h"
#include "platform/x11/X11KeySource.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "tests/x11/fixture/DesktopEnvironment.h"
#include "tests/x11/fixture/KeyInjector.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace pennik::x11test {
namespace {

using K = KeyInjector;

struct Layout {
    const char* layout;
    const char* variant;
    std::vector<std::uint8_t> zoom;  // the key codes that type "zoom" on it
};

// Where each layout puts z, o and m (evdev key codes; o is on AD09 or, on Dvorak, AC02).
const std::vector<Layout> kLayouts = {
    {"us", "", {52, 32, 32, 58}},
    {"de", "", {29, 32, 32, 58}},
    {"fr", "", {25, 32, 32, 47}},
    {"us", "dvorak", {61, 39, 39, 58}},
};
constexpr std::uint8_t kZ = 52, kD = 40;  // the places of z and d on a US board

class LayoutTypingOnX : public ::testing::Test {
  protected:
    TestDesktop& desk = DesktopEnvironment::desktop();
    TestClient client{desk, {"--title", "키 받는 창"}};
    KeyInjector keys;
    SimDesktop sim;
    Prefs prefs{sim.defaults()};
    AppLog appLog{sim.log()};
    TestDispatch dispatch;
    X11KeySource source{sim.log()};
    KeyTap tap{source, dispatch, sim.platform().accessibility, prefs, appLog};
    std::vector<Command> received;

    const std::vector<std::vector<std::string>> apps = {
        {"Zoom", "zoom"}, {"카카오톡", "KakaoTalk"}, {"터미널", "Terminal", "xterm"}};

    void SetUp() override {
        ASSERT_TRUE(client.ready());
        ASSERT_TRUE(keys.ok());
        ASSERT_TRUE(desk.waitFor([&] { return desk.inputFocus() == client.window(); }, 5.0));
        tap.onCommand = [this](const Command& c) { received.push_back(c); };
    }
    void TearDown() override {
        tap.stop();
        setLayout("us", "");
    }

    bool setLayout(const std::string& layout, const std::string& variant) {
        std::string command = "setxkbmap -display " + desk.display() + " " + layout;
        if (!variant.empty()) command += " -variant " + variant;
        return std::system(command.c_str()) == 0;
    }

    // Opens a list that stays open (Control).
    void open() {
        received.clear();
        keys.press(K::kAltL);
        keys.press(K::kControlL);
        keys.tap(K::kTab);
        keys.release(K::kControlL);
        keys.release(K::kAltL);
    }
    // Once the tap has decided `count` typed keys: what they typed, as one query.
    Query typed(std::size_t count) {
        dispatch.pumpUntil([&] { return received.size() >= count + 1; }, 3.0);
        tap.markClosed(tap.openings());
        // The next opening waits until the keyboard is the client's again.
        keys.tap(K::kQ);
        EXPECT_TRUE(client.waitLine("key release 24 ", 3.0));
        Query q;
        for (const Command& c : received)
            if (const auto* t = c.as<Command::Type>()) q.type(t->c, t->character);
        return q;
    }
    Query type(const std::vector<std::uint8_t>& codes) {
        open();
        for (std::uint8_t code : codes) keys.tap(code);
        return typed(codes.size());
    }
    // The names of the applications the query finds, by their first name.
    std::vector<std::string> found(const Query& q) const {
        std::vector<std::string> out;
        for (const auto& names : apps)
            if (q.matches(Search::keysOfAll(names), {})) out.push_back(names.front());
        return out;
    }
};

TEST_F(LayoutTypingOnX, ZoomIsFoundOnEveryLayoutAndTheTwoSetKeysByTheirPlace) {
    ASSERT_TRUE(tap.start());
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(std::string(layout.layout) + "(" + layout.variant + ")");
        ASSERT_TRUE(setLayout(layout.layout, layout.variant));
        desk.sync();  // the new map is in before the keys

        const Query zoom = type(layout.zoom);
        EXPECT_EQ(zoom.text(), "zoom");
        EXPECT_EQ(found(zoom), std::vector<std::string>{"Zoom"});

        // ㅋㅋㅇ are the keys at z z d's places whatever the layout writes there.
        const Query kakao = type({kZ, kZ, kD});
        EXPECT_EQ(kakao.places(), "zzd");
        EXPECT_EQ(found(kakao), std::vector<std::string>{"카카오톡"});
        EXPECT_EQ(kakao.line().substr(0, 9), "ㅋㅋㅇ");
    }
}

TEST_F(LayoutTypingOnX, ShiftAndTheLayoutsOwnLettersTypeLowercase) {
    ASSERT_TRUE(tap.start());
    ASSERT_TRUE(setLayout("de", ""));
    desk.sync();
    open();
    keys.press(K::kShiftL);
    keys.tap(29);  // Z
    keys.release(K::kShiftL);
    keys.tap(34);  // ü, where a US board has [
    const Query shifted = typed(2);
    EXPECT_EQ(shifted.text(), "zü");
    EXPECT_FALSE(shifted.placesWhole());
}

}  // namespace
}  // namespace pennik::x11test
