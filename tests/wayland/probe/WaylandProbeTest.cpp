// What a start asks a compositor before choosing its desktop, on a real sway and on sockets
// where no compositor answers.
#include "platform/wayland/WaylandProbe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "tests/wayland/fixture/SwayHeadless.h"

namespace pennik {
namespace {

bool has(const WaylandProbe& probe, const char* name) {
    return std::find(probe.globals.begin(), probe.globals.end(), name) != probe.globals.end();
}

TEST(WaylandProbe, ReadsTheGlobalsOfARealCompositor) {
    std::string why;
    auto sway = wltest::SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    const WaylandProbe probe = WaylandProbe::of(sway->socketPath());
    // Stops here when the probe failed, as the list of globals would then say nothing about sway.
    ASSERT_TRUE(probe.reached) << probe.error;
    EXPECT_TRUE(has(probe, "zwlr_foreign_toplevel_manager_v1"));
    EXPECT_TRUE(has(probe, "zwlr_layer_shell_v1"));
    EXPECT_TRUE(has(probe, "wl_compositor"));
    // A global that sway does not offer, so a list that merely named everything the program knows
    // would fail.
    EXPECT_FALSE(has(probe, "org_kde_plasma_window_management"));
}

TEST(WaylandProbe, WhereNoCompositorAnswersItSaysWhyWithinItsBound) {
    char pattern[] = "/tmp/pennik-probe.XXXXXX";
    // `mkdtemp` writes the folder's real name over the X's, so the pattern has to be a writable
    // array.
    const std::filesystem::path folder = mkdtemp(pattern);
    // Nobody there.
    WaylandProbe none = WaylandProbe::of((folder / "wayland-9").string());
    EXPECT_FALSE(none.reached);
    EXPECT_FALSE(none.error.empty());
    EXPECT_TRUE(none.globals.empty());

    // Something that takes the connection and never says a word.
    const std::string path = (folder / "wayland-mute").string();
    // Listening without ever accepting is enough: the kernel completes the connection into the
    // backlog. The probe's connect therefore succeeds, and only its own time limit can end the
    // wait for a reply.
    const int mute = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(mute, 4), 0);
    // The steady clock does not jump when the system time is set, so the measured wait is real.
    const auto start = std::chrono::steady_clock::now();
    WaylandProbe silent = WaylandProbe::of(path);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(silent.reached);
    // The text has to tell a silent peer from a socket that is not there.
    EXPECT_NE(silent.error.find("no answer"), std::string::npos) << silent.error;
    EXPECT_LT(took, 5);
    close(mute);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pennik
