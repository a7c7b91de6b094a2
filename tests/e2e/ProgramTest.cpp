// The program's life on a real desktop: starting, a second start, the end by
// signal, a chord another client holds, and the X server going away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/fixture/E2eTest.h"

namespace pennik::e2e {
namespace {

bool endedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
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

TEST_F(Program, AChordAnotherClientHoldsIsNamedInTheLog) {
    pennik.reset();
    // Another client (as a window manager's own switcher would) holds Alt+Tab.
    const std::uint16_t alt = XCB_MOD_MASK_1;
    auto cookie = xcb_grab_key_checked(desk.xcb(), 0, desk.root(), alt, KeyInjector::kTab,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(desk.xcb(), cookie), nullptr);
    pennik = std::make_unique<PennikProcess>(desk);
    ASSERT_TRUE(pennik->ready());
    EXPECT_TRUE(pennik->waitLog("could not grab Alt+Tab", 2));
    EXPECT_TRUE(pennik->waitLog("event tap could not be created", 2));
    xcb_ungrab_key(desk.xcb(), KeyInjector::kTab, desk.root(), alt);
    desk.sync();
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

}  // namespace
}  // namespace pennik::e2e
