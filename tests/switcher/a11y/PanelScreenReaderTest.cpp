// The panel as a screen reader hears it: the program with the real Qt panel on a simulated
// desktop, shown on the x11 tests' own display, its accessibility read from the AT-SPI bus of a
// session bus of the test's own by a listener registered as a screen reader would be. Every
// wait is on the bus's answer, bounded.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/switcher/view/PanelFixture.h"
#include "tests/x11/fixture/AtSpiListener.h"
#include "tests/x11/fixture/SessionBus.h"
#include "tests/x11/fixture/TestDesktop.h"

namespace pennik {
namespace {

using Json = x11test::AtSpiListener::Json;

std::string skipReason;
std::string failReason;
x11test::AtSpiListener* reader = nullptr;
constexpr double kBound = 10;

// The listener's questions are answered on this thread.
void pump() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool has(const Json& event, const std::string& state) {
    const auto states = event.value("states", std::vector<std::string>{});
    return std::find(states.begin(), states.end(), state) != states.end();
}

class ScreenReaderTest : public PanelTest {
  protected:
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_TRUE(failReason.empty()) << failReason;
        PanelTest::SetUp();
    }

    // The next event of this type (and, when given, this source name), waiting on the bus.
    static std::optional<Json> heard(const std::string& type, const std::string& name = {},
                                     std::optional<int> detail1 = std::nullopt) {
        return reader->waitFor(
            [&](const Json& e) {
                return e.value("event", "") == type &&
                       (name.empty() || e.value("name", "") == name) &&
                       (!detail1 || e.value("detail1", -1) == *detail1);
            },
            kBound, pump);
    }
    // The panel's window and what lies in it, as the bus shows them now.
    static std::vector<Json> panelTree() {
        auto tree = reader->tree(kBound, pump);
        std::vector<Json> out;
        if (!tree) return out;
        int depth = -1;
        for (const Json& node : *tree) {
            if (depth >= 0 && node["depth"].get<int>() <= depth) break;
            if (depth < 0 && node.value("role", "") == "frame" &&
                node.value("name", "") == QtPanel::kAccessibleName)
                depth = node["depth"].get<int>();
            if (depth >= 0) out.push_back(node);
        }
        return out;
    }
    static std::vector<Json> withRole(const std::vector<Json>& nodes, const std::string& role) {
        std::vector<Json> out;
        for (const Json& n : nodes)
            if (n.value("role", "") == role) out.push_back(n);
        return out;
    }
};

TEST_F(ScreenReaderTest, TheSelectedTileIsTheFocusAsTheSelectionMoves) {
    window(app("Mail"), "Inbox", {100, 100, 800, 600}, true);
    window(app("메모"), "할 일");
    window(app("Files"), "Home");
    launch();
    reader->forget();

    hold();
    press(KeyTap::kTab);
    run(0.05);  // the list waits, drawn but hidden
    run(0.1);
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(heard("window:activate", QtPanel::kAccessibleName));
    auto focus = heard("focus:");
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->value("name", ""), "Files, Home");
    EXPECT_EQ(focus->value("role", ""), "push button");
    EXPECT_TRUE(has(*focus, "focused") && has(*focus, "selected")) << focus->dump();
    // Nothing was told of the hidden list: the panel was active before any focus came.
    for (const Json& e : reader->seen()) {
        if (e.value("event", "") == "window:activate") break;
        EXPECT_NE(e.value("event", ""), "focus:") << e.dump();
    }

    reader->forget();
    press(KeyTap::kTab);
    run(0.01);
    ASSERT_TRUE(heard("focus:", "메모, 할 일"));
    reader->forget();
    press(KeyTap::kTab);
    run(0.01);
    focus = heard("focus:");
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->value("name", ""), "Mail, Inbox");
    EXPECT_EQ(focus->value("description", ""), "최소화됨");  // the badge
    auto seen = [](const std::string& type, const std::string& name, int detail1) {
        return std::any_of(reader->seen().begin(), reader->seen().end(), [&](const Json& e) {
            return e.value("event", "") == type && e.value("name", "") == name &&
                   e.value("detail1", -1) == detail1;
        });
    };
    EXPECT_TRUE(seen("object:state-changed:selected", "메모, 할 일", 0));
    EXPECT_TRUE(seen("object:state-changed:selected", "Mail, Inbox", 1));
    EXPECT_TRUE(seen("object:state-changed:focused", "메모, 할 일", 0));
    EXPECT_TRUE(seen("object:state-changed:focused", "Mail, Inbox", 1));

    // The tree agrees: every window a button named by its application and title, in the
    // list's order, the selected one alone focused.
    const std::vector<Json> tree = panelTree();
    ASSERT_FALSE(tree.empty());
    EXPECT_TRUE(has(tree.front(), "active"));
    std::vector<std::string> names, focused;
    for (const Json& b : withRole(tree, "push button")) {
        names.push_back(b.value("name", ""));
        if (has(b, "focused")) focused.push_back(b.value("name", ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Files, Home", "메모, 할 일", "Mail, Inbox"}));
    EXPECT_EQ(focused, std::vector<std::string>{"Mail, Inbox"});

    release();
    run(0.01);
    EXPECT_TRUE(heard("window:deactivate", QtPanel::kAccessibleName));
}

TEST_F(ScreenReaderTest, TypingMovesTheFocusToTheMatchAndAnEmptyListIsSaid) {
    window(app("Mail"), "Inbox");
    window(app("메모"), "할 일");
    window(app("Files"), "Home");
    launch();
    openSticky();
    ASSERT_TRUE(heard("focus:", "Files, Home"));

    reader->forget();
    type("inb");
    run(0.01);
    ASSERT_TRUE(heard("focus:", "Mail, Inbox"));
    auto described =
        heard("object:property-change:accessible-description", QtPanel::kAccessibleName);
    ASSERT_TRUE(described);
    EXPECT_EQ(described->value("description", ""), "ㅑㅜㅠ  ·  inb");  // what was typed

    reader->forget();
    type("q");
    run(0.01);
    auto empty = heard("focus:");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->value("name", ""), "찾는 창이 없습니다");
    EXPECT_EQ(empty->value("role", ""), "label");
    EXPECT_TRUE(has(*empty, "focused")) << empty->dump();

    press(KeyTap::kDelete);
    run(0.01);
    EXPECT_TRUE(heard("focus:", "Mail, Inbox"));
    press(KeyTap::kEscape);
    run(0.01);
    EXPECT_TRUE(heard("window:deactivate", QtPanel::kAccessibleName));
}

}  // namespace
}  // namespace pennik

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // All before the toolkit starts: it reads the display and the buses once.
    std::string why;
    auto desk = pennik::x11test::TestDesktop::start(&why);
    if (!desk) {
        pennik::skipReason = "no virtual desktop: " + why;
        return RUN_ALL_TESTS();
    }
    auto bus = pennik::x11test::SessionBus::start(&why);
    if (!bus) {
        pennik::skipReason = "no session bus: " + why;
        return RUN_ALL_TESTS();
    }
    bus->use();
    auto listener = pennik::x11test::AtSpiListener::start("tests_switcher_a11y", &why);
    if (!listener) {
        pennik::skipReason = "no accessibility bus: " + why;
        return RUN_ALL_TESTS();
    }
    pennik::reader = listener.get();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // The toolkit's bridge comes up on a later turn of the event loop.
    for (int turn = 0; turn < 2000 && !QAccessible::isActive(); ++turn)
        listener->waitFor([](const auto&) { return false; }, 0.005, pennik::pump);
    if (!QAccessible::isActive())
        pennik::failReason = "the toolkit did not turn its accessibility on for a screen reader";
    return RUN_ALL_TESTS();
}
