// The user's running programs as the shell asks for them, read from a /proc of the
// test's own making.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/linux/ProcApps.h"
#include "platform/sim/SimDispatch.h"
#include "platform/sim/SimLog.h"

namespace pennik {
namespace {

namespace fs = std::filesystem;

TEST(ProcApps, ProgramsOfThisUserByTheFileTheyRun) {
    char tmpl[] = "/tmp/pennik-proc-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const fs::path proc = tmpl;
    auto process = [&](const std::string& pid, const std::string& exe) {
        fs::create_directory(proc / pid);
        if (!exe.empty()) fs::create_symlink(exe, proc / pid / "exe");
    };
    process("101", "/usr/bin/rofi");
    process("102", "/opt/tarvik/Tarvik (deleted)");  // replaced by an upgrade while it runs
    process("103", "");                              // a kernel thread: no executable
    process("self", "/usr/bin/self");                // not a process's folder
    process("104", "/usr/bin/other");
    const bool root = getuid() == 0;
    if (root) {
        ASSERT_EQ(chown((proc / "104").c_str(), 4242, 4242), 0);
    }

    SimDispatch dispatch;
    SimLog log;
    ProcApps apps(dispatch, log, proc.string());
    std::vector<Apps::Running> running = apps.running();
    std::sort(running.begin(), running.end(),
              [](const Apps::Running& a, const Apps::Running& b) { return a.pid < b.pid; });
    std::vector<std::string> seen;
    for (const Apps::Running& app : running)
        seen.push_back(std::to_string(app.pid) + " " + app.identifier.value_or("-") + " " +
                       app.executable.value_or("-"));
    std::vector<std::string> expected{"101 rofi /usr/bin/rofi", "102 Tarvik /opt/tarvik/Tarvik"};
    // Another user's program is theirs to meet on the keyboard, not ours.
    if (!root) expected.push_back("104 other /usr/bin/other");
    EXPECT_EQ(seen, expected);
    fs::remove_all(proc);
}

TEST(ProcApps, OnlyWebAddressesOpen) {
    SimDispatch dispatch;
    SimLog log;
    ProcApps apps(dispatch, log);
    EXPECT_FALSE(apps.openURL("x-apple.systempreferences:com.apple.preference.security"));
    EXPECT_FALSE(apps.openURL("file:///etc/passwd"));
    EXPECT_FALSE(apps.openURL("; rm -rf ~"));
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_NE(log.lines()[0].text.find("nothing needs granting"), std::string::npos);
    EXPECT_NE(log.lines()[1].text.find("not a web address"), std::string::npos);
}

}  // namespace
}  // namespace pennik
