// The program on sway as a whole: the launch notice that names the binding, a second start,
// and the single-instance channel's refusal of another user's request.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/wayland/e2e/WaylandE2eTest.h"

namespace pennik::wltest {
namespace {

using Program = WaylandE2eTest;

TEST_F(Program, TheFirstStartNamesTheBindingToAddAndALaterStartNoMore) {
    // The launcher's own path, in sway's words.
    EXPECT_TRUE(pennik->waitForLine("bindsym Mod1+Tab exec " + sway->bin("pennik") + " --open", 5))
        << pennik->logText();
    // SetUp's list came through the binding: that is recorded.
    auto status = pennik->stop(SIGTERM);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << pennik->logText();
    pennik = std::make_unique<PennikRun>(*sway);
    ASSERT_TRUE(settle(0)) << pennik->logText();
    EXPECT_EQ(logLines("bindsym"), 0u) << pennik->logText();
}

TEST_F(Program, ASecondStartHandsOverAndEnds) {
    openInOrder({"second", "front"});
    PennikRun again(*sway);
    auto status = again.waitExit(10);
    ASSERT_TRUE(status) << again.logText();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << again.logText();
    // The first one still switches.
    holdAndTab();
    releaseHold();
    EXPECT_TRUE(focusIs(*windows[0]));
}

TEST_F(Program, AnotherUsersRequestIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a second user: run as root, the compositor runs as "
                     << TestUser::kName;
    openInOrder({"second", "front"});
    // The channel's socket in the compositor's runtime folder, asked by root directly.
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(sway->runtimeDir()))
        if (entry.path().filename().string().rfind("app.pennik.Pennik", 0) == 0 &&
            entry.path().extension() == ".socket")
            path = entry.path();
    ASSERT_FALSE(path.empty());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    pennik->pump();
    const std::size_t seen = pennik->log().size();
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, "open\n", 5, MSG_NOSIGNAL), 5);
    EXPECT_TRUE(pennik->waitForLine("another user's process (uid 0) refused", 5, seen))
        << pennik->logText();
    close(fd);
    EXPECT_EQ(logLines(" first=", seen), 0u);
    EXPECT_TRUE(windows[1]->focused());
}

}  // namespace
}  // namespace pennik::wltest
