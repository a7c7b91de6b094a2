// The program's life on a real desktop: starting, a second start, the end by
// signal, a chord another client holds, and the X server going away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/fixture/E2eTest.h"

namespace pennik::e2e {
namespace {

bool endedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// The program started alone with these arguments, its standard error and output read to the
// end: what it said, and how it ended.
struct Alone {
    std::vector<std::string> lines;
    int status = -1;  // the exit status; -1 when it did not end by itself
};
Alone runAlone(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", PENNIK_BINARY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess pennik(argv, {.pipes = true});
    Alone alone;
    while (auto line = pennik.readLine(10)) alone.lines.push_back(*line);
    const auto status = pennik.wait(10);
    EXPECT_TRUE(status);
    if (!status) return alone;
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    if (WIFEXITED(*status)) alone.status = WEXITSTATUS(*status);
    return alone;
}

using Program = E2eTest;

TEST_F(Program, EndsCleanlyOnSigintWithTheKeyboardFree) {
    openInOrder({"둘째", "첫째"});
    // In the middle of a switch, with the keyboard grabbed.
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    EXPECT_TRUE(endedCleanly(pennik->stop(SIGINT)));
    EXPECT_TRUE(pennik->waitLog("quitting", 1));
    releaseHold();
    EXPECT_TRUE(typedReaches(*clients[1]));
    pennik.reset();
}

TEST_F(Program, ASecondStartHandsOverAndEnds) {
    const std::size_t before = desk.clientList().size();
    // The same folders: the same user on the same display.
    ChildProcess second({"/bin/sh", "-c", "exec \"$0\" 2>&1", PENNIK_BINARY_PATH}, {.pipes = true});
    auto status = second.wait(10);
    ASSERT_TRUE(endedCleanly(status));
    EXPECT_EQ(second.readLine(1), "pennik: already running here; its settings window opens");
    EXPECT_EQ(desk.clientList().size(), before);  // no second copy's windows
}

// Started four times at once on a display where none runs: one copy stays
// and shows its window, the others hand over to it and end.
TEST_F(Program, CopiesStartedTogetherLeaveOne) {
    pennik.reset();
    char pattern[] = "/tmp/pennik-e2e.XXXXXX";
    const std::string folder = mkdtemp(pattern);
    for (const char* sub : {"/config", "/runtime", "/home"})
        std::filesystem::create_directories(folder + sub);
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>&1", PENNIK_BINARY_PATH},
            ChildProcess::Options{.pipes = true}));
    std::vector<std::optional<int>> ended(copies.size());
    const auto endedCount = [&] {
        return std::count_if(ended.begin(), ended.end(), [](auto& e) { return e.has_value(); });
    };
    desk.waitFor(
        [&] {
            for (std::size_t i = 0; i < copies.size(); ++i)
                if (!ended[i]) ended[i] = copies[i]->wait(0.01);
            return endedCount() == 3;
        },
        15);
    ASSERT_EQ(endedCount(), 3);
    std::size_t stays = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!ended[i]) {
            stays = i;
            continue;
        }
        EXPECT_TRUE(endedCleanly(ended[i]));
        EXPECT_EQ(copies[i]->readLineStartingWith("pennik:", 1),
                  "pennik: already running here; its settings window opens");
    }
    // The one left runs: its settings window is the only one of the four's.
    const auto windowsOf = [&](pid_t pid) {
        int n = 0;
        for (xcb_window_t w : desk.clientList())
            if (desk.cardinals(w, "_NET_WM_PID") ==
                std::vector<std::uint32_t>{static_cast<std::uint32_t>(pid)})
                ++n;
        return n;
    };
    EXPECT_TRUE(desk.waitFor([&] { return windowsOf(copies[stays]->pid()) >= 1; }, 15));
    EXPECT_FALSE(copies[stays]->wait(0));
    copies[stays]->signal(SIGTERM);
    EXPECT_TRUE(endedCleanly(copies[stays]->wait(10)));
    copies.clear();
    std::filesystem::remove_all(folder);
}

TEST_F(Program, AChordAnotherClientHoldsIsNamedInTheLog) {
    pennik.reset();
    // Another client (as a window manager's own switcher would) holds Alt+Tab.
    const std::uint16_t alt = XCB_MOD_MASK_1;
    auto cookie = xcb_grab_key_checked(desk.xcb(), 0, desk.root(), alt, KeyInjector::kTab,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(desk.xcb(), cookie), nullptr);
    // And any client may rename the window manager: escape sequences and a
    // line of its own in the name reach the log escaped, on the one line.
    const auto check = desk.cardinals(desk.root(), "_NET_SUPPORTING_WM_CHECK");
    ASSERT_TRUE(check && !check->empty());
    const auto rename = [&](const std::string& name) {
        xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, (*check)[0],
                            desk.atom("_NET_WM_NAME"), desk.atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(name.size()), name.data());
        desk.sync();
    };
    const std::string real = desk.windowManagerName();
    rename("Openbox\x1b]0;pwned\x07\npennik [keys] error: spoofed");
    pennik = std::make_unique<PennikProcess>(desk);
    ASSERT_TRUE(pennik->ready());
    EXPECT_TRUE(
        pennik->waitLog("could not grab Alt+Tab: another client holds it (window manager: "
                        "Openbox\\x1b]0;pwned\\x07\\npennik [keys] error: spoofed)",
                        2));
    rename(real);
    // The tap runs with the rest, and takes Alt+Tab once it is let go.
    xcb_ungrab_key(desk.xcb(), KeyInjector::kTab, desk.root(), alt);
    desk.sync();
    EXPECT_TRUE(pennik->waitLog("the key tap took Alt+Tab: no other client holds it any more", 5));
    EXPECT_FALSE(pennik->waitLog("event tap could not be created", 0));
    for (const std::string& line : pennik->log()) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_NE(line.rfind("pennik [keys] error: spoofed", 0), 0u) << line;
    }
}

TEST_F(Program, TitlesAndQueriesStayOutOfItsFilesAndLog) {
    openInOrder({"비밀 문서 — 연봉 협상", "카카오톡"});
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    for (std::uint8_t key : {kD, kZ, kZ}) keys.tap(key);  // ㅇㅋㅋ
    keys.tap(KeyInjector::kEscape);
    releaseHold();
    ASSERT_TRUE(pennik->waitPanel(false));
    ASSERT_TRUE(activate(clients[0]->window()));
    ASSERT_TRUE(endedCleanly(pennik->stop(SIGTERM)));

    const std::vector<std::string> secrets{"비밀 문서", "연봉", "카카오톡", "ㅇㅋㅋ", "dzz"};
    for (const auto& line : pennik->log())
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Nothing it wrote holds them either (settings, runtime files, caches).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pennik->folder())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (const auto& secret : secrets)
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    }
    pennik.reset();
}

// A desktop of its own, since the server goes: the program notices, says so
// in exactly one line, ends in order with status 1, and leaves nothing
// behind. It goes in the middle of a switch, with the keyboard grabbed and
// the panel up. Which of the program's connections hears of it first varies
// from run to run; a few runs give each a chance.
TEST(ProgramAlone, EndsWithOneLineWhenTheXServerGoesAway) {
    const char* shared = std::getenv("DISPLAY");
    const std::string sharedDisplay = shared ? shared : "";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string why;
        auto own = x11test::TestDesktop::start(&why);  // $DISPLAY is now its own
        ASSERT_TRUE(own) << why;
        TestClient window(*own, {"--title", "창"});
        ASSERT_TRUE(window.ready());
        PennikProcess pennik(*own);
        ASSERT_TRUE(pennik.ready()) << ::testing::PrintToString(pennik.log());
        KeyInjector keys;
        ASSERT_TRUE(keys.ok());
        keys.press(KeyInjector::kAltL);
        keys.tap(KeyInjector::kTab);
        ASSERT_TRUE(pennik.waitPanel(true));
        std::filesystem::path runtime = pennik.folder() + "/runtime";
        const auto socketThere = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(runtime))
                if (entry.path().extension() == ".socket") return true;
            return false;
        };
        ASSERT_TRUE(socketThere());  // the reopen channel's, while it runs

        pennik.pump();
        const std::size_t before = pennik.log().size();
        own->killServer();
        auto status = pennik.waitExit(10);
        ASSERT_TRUE(status) << "still running after the server went";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ":\n"
                                        << ::testing::PrintToString(pennik.log());
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        // Not the toolkit's, Xlib's or the key tap's own end, nor a sanitizer's
        // report: the one line.
        const std::vector<std::string> after(pennik.log().begin() + before, pennik.log().end());
        ASSERT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
        EXPECT_NE(
            after[0].find("the X server went away (display " + own->display() + "): quitting"),
            std::string::npos)
            << after[0];
        EXPECT_FALSE(socketThere());
    }
    setenv("DISPLAY", sharedDisplay.c_str(), 1);
}

// No display to run on, or one nobody serves: one line that says so and a
// failure status, whether or not the demonstration desktop was asked for;
// never the toolkit's own lines and abort().
TEST(ProgramAlone, WithoutAUsableDisplayItEndsWithOneLine) {
    const char* shared = std::getenv("DISPLAY");
    const std::string sharedDisplay = shared ? shared : "";
    char pattern[] = "/tmp/pennik-e2e.XXXXXX";
    const std::string folder = mkdtemp(pattern);  // made 0700: its runtime folder
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    // A display number no server listens on. Texts appended rather than
    // "X" + std::to_string(n): GCC 12 at -O3 takes that insertion at the front
    // for an overlapping copy (-Wrestrict).
    int unused = 90;
    const auto numbered = [](const char* prefix, int n) {
        std::string s = prefix;
        s += std::to_string(n);
        return s;
    };
    while (std::filesystem::exists(numbered("/tmp/.X11-unix/X", unused))) ++unused;
    const std::string nobody = numbered(":", unused);
    struct Case {
        std::optional<std::string> display;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases{{std::nullopt, {"--simulated"}},
                                  {std::nullopt, {}},
                                  {nobody, {}},
                                  {nobody, {"--simulated"}},
                                  {"not a display", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)") + (c.args.empty() ? "" : " " + c.args[0]));
        if (c.display)
            setenv("DISPLAY", c.display->c_str(), 1);
        else
            unsetenv("DISPLAY");
        const Alone ran = runAlone(c.args);
        EXPECT_GT(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1u) << ::testing::PrintToString(ran.lines);
        EXPECT_EQ(ran.lines[0].rfind("pennik: ", 0), 0u) << ran.lines[0];
        EXPECT_NE(ran.lines[0].find("display"), std::string::npos) << ran.lines[0];
    }
    setenv("DISPLAY", sharedDisplay.c_str(), 1);
    std::filesystem::remove_all(folder);
}

// What a compositor's binding runs, with no copy running on the display: one line that says
// so and status 1, whatever the desktop and the request; nothing is left in the runtime
// folder (the asker never becomes the running copy).
TEST(ProgramAlone, AnOpenRequestWithNothingRunningSaysSo) {
    char pattern[] = "/tmp/pennik-e2e.XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto wayland = saved("WAYLAND_DISPLAY");
    const auto display = saved("DISPLAY");
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    struct Case {
        const char* wayland;
        const char* display;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases{{"wayland-7", ":7", {"--open"}},
                                  {"wayland-7", nullptr, {"--open-backward"}},
                                  {nullptr, ":7", {"--open-same-app"}},
                                  {"wayland-7", ":7", {"--open-sticky", "--x11"}},
                                  {nullptr, nullptr, {"--open"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        if (c.wayland)
            setenv("WAYLAND_DISPLAY", c.wayland, 1);
        else
            unsetenv("WAYLAND_DISPLAY");
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        const Alone ran = runAlone(c.args);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.lines, std::vector<std::string>{
                                 "pennik: not running on this display; start pennik first"});
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    for (const auto& [name, value] : {std::pair{"WAYLAND_DISPLAY", wayland}, {"DISPLAY", display}})
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pennik::e2e
