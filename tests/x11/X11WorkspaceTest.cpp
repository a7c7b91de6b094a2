// Running applications, their names and notifications, hiding, desktops as
// spaces, and the private functions the logic brings windows forward with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <png.h>

#include "settings/AppLog.h"
#include "tests/x11/X11Backend.h"
#include "windows/SystemCalls.h"

namespace pennik::x11test {
namespace {

// Runs the X11 backend against live client processes and checks what it reports about them, with
// most outcomes read back from the server as well. Each test builds its own X11Backend and checks
// ok() first. Tests that need windows then start clients on b.desk and wait until they are ready
// before asking about their pids or windows. Changes arrive asynchronously, so checks poll through
// b.until or b.desk.waitFor instead of reading once. minimised() is the shared probe, and a window
// that cannot be read counts as not minimised.
bool minimised(X11Backend& b, xcb_window_t w) {
    auto c = b.clients->read(w);
    return c && c->hidden;
}

TEST(X11Workspace, ApplicationsByProcessWithTheirEntrysNames) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("pennik-apps-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Its icon: a 4 × 2 PNG, two colours.
    const std::string iconPath = (folder / "memo.png").string();
    // Eight pixels for 4 × 2, each 0xAARRGGBB. Only the last differs, and it is half transparent,
    // so lost alpha, swapped channels or a reversed order would all fail the comparison with
    // icon->pixels below.
    std::vector<std::uint32_t> pixels(8, 0xFF112233u);
    pixels[7] = 0x80445566u;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 4;
    png.height = 2;
    png.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&png, iconPath.c_str(), 0, pixels.data(), 0, nullptr));
    // The stream is a temporary, so the entry is flushed and closed at the end of this statement,
    // before the backend is given the folder.
    std::ofstream(folder / "org.example.Memo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Memo\nName[ko]=메모\n"
           "StartupWMClass=memoapp\nExec=memo %U\nIcon="
        << iconPath << "\n";
    X11Backend b({folder.string()});
    ASSERT_TRUE(b.ok());
    // Three ways to be identified: a class that matches the entry's StartupWMClass, a class with
    // no entry, and a dock.
    TestClient memo(b.desk, {"--title", "메모 1", "--class", "memoapp"});
    TestClient plain(b.desk, {"--title", "이름 없는", "--class", "plainapp"});
    TestClient panel(b.desk, {"--title", "패널", "--type", "DOCK", "--class", "panelapp"});
    ASSERT_TRUE(memo.ready() && plain.ready() && panel.ready());
    b.settle();

    auto app = b.workspace->runningApplication(memo.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier(), memo.pid());
    // The Name[ko] line is preferred to the plain Name.
    EXPECT_EQ(app->localizedName(), "메모");
    // The identifier is the entry's file name without ".desktop".
    EXPECT_EQ(app->bundleIdentifier(), "org.example.Memo");
    ASSERT_TRUE(app->executablePath());
    // The path is that of the running program, not the entry's Exec, which says memo.
    EXPECT_EQ(fs::path(*app->executablePath()).filename(), "pennik_testclient");
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::regular);
    auto icon = app->icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 4);
    EXPECT_EQ(*icon->pixels, pixels);
    auto named = b.workspace->runningApplication(plain.pid());
    ASSERT_TRUE(named);
    // Without an entry the window's class stands in for the name, not its title, and there is no
    // identifier.
    EXPECT_EQ(named->localizedName(), "plainapp");
    EXPECT_EQ(named->bundleIdentifier(), std::nullopt);
    EXPECT_EQ(b.workspace->runningApplication(panel.pid())->activationPolicy(),
              ActivationPolicy::accessory);
    // The same handle each time; this program is among them; strangers are not.
    EXPECT_EQ(app, b.workspace->runningApplication(memo.pid()));
    bool self = false;
    for (auto& a : b.workspace->runningApplications()) self |= a->processIdentifier() == getpid();
    EXPECT_TRUE(self);
    EXPECT_FALSE(b.workspace->runningApplication(999999));
    fs::remove_all(folder);
}

TEST(X11Workspace, LaunchActivateTerminateAndDesktopNotifications) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    // Name and pid of every notification received. The pid is 0 when the notification carries no
    // application, which is how the space change is looked up below.
    std::vector<std::pair<std::string, std::int32_t>> seen;
    // The observers are added before the client starts, so its launch cannot be missed.
    for (const char* name : {NSWorkspaceDidLaunchApplicationNotification,
                             NSWorkspaceDidTerminateApplicationNotification,
                             NSWorkspaceDidActivateApplicationNotification,
                             NSWorkspaceActiveSpaceDidChangeNotification})
        b.workspace->addObserver(name, [&seen](const WorkspaceNotification& note) {
            auto app = note.application();
            seen.emplace_back(note.name, app ? app->processIdentifier() : 0);
        });
    auto saw = [&](const char* name, std::int32_t pid) {
        return std::find(seen.begin(), seen.end(), std::make_pair(std::string(name), pid)) !=
               seen.end();
    };

    auto client =
        std::make_unique<TestClient>(b.desk, std::vector<std::string>{"--title", "새 앱"});
    ASSERT_TRUE(client->ready());
    // Kept apart from the client, which is destroyed before the last checks need the pid.
    const std::int32_t pid = client->pid();
    EXPECT_TRUE(b.until([&] { return saw(NSWorkspaceDidLaunchApplicationNotification, pid); }));
    EXPECT_TRUE(b.until([&] { return saw(NSWorkspaceDidActivateApplicationNotification, pid); }));
    auto front = b.workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier(), pid);

    b.actions->switchDesktop(1);
    EXPECT_TRUE(b.until([&] { return saw(NSWorkspaceActiveSpaceDidChangeNotification, 0); }));
    b.actions->switchDesktop(0);
    // The way back is read from the root's state: seen already holds a space change, so saw()
    // would be true at once.
    EXPECT_TRUE(b.until([&] { return b.watcher->root().currentDesktop == 0; }));

    // The client exits on "quit" without answering "ok", so the result is not checked.
    client->command("quit");
    client.reset();
    EXPECT_TRUE(b.until([&] { return saw(NSWorkspaceDidTerminateApplicationNotification, pid); }));
    // Each once: a process appears and goes once, however often its windows change.
    EXPECT_EQ(
        std::count(seen.begin(), seen.end(),
                   std::make_pair(std::string(NSWorkspaceDidLaunchApplicationNotification), pid)),
        1);
    EXPECT_FALSE(b.workspace->runningApplication(pid));
}

TEST(X11Workspace, HideMinimisesEveryWindowAndUnhideRestoresThem) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "하나"});
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(client.command("open 둘"));
    // Both windows must be listed before the ids are copied, since the checks below index 0 and 1.
    ASSERT_TRUE(b.until([&] { return b.windowsOf(client.pid()).size() == 2; }));
    const std::vector<xcb_window_t> windows = b.windowsOf(client.pid());
    auto app = b.workspace->runningApplication(client.pid());
    ASSERT_TRUE(app);

    ASSERT_TRUE(app->hide());
    // The flag is expected to change at once, while the windows follow later and are polled.
    EXPECT_TRUE(app->isHidden());
    EXPECT_TRUE(
        b.desk.waitFor([&] { return minimised(b, windows[0]) && minimised(b, windows[1]); }, 3));
    ASSERT_TRUE(app->unhide());
    EXPECT_FALSE(app->isHidden());
    EXPECT_TRUE(
        b.desk.waitFor([&] { return !minimised(b, windows[0]) && !minimised(b, windows[1]); }, 3));

    // Hidden and shown again at once: whichever job runs first, nothing stays put away.
    ASSERT_TRUE(app->hide());
    ASSERT_TRUE(app->unhide());
    // Waits for the queued jobs to finish. Otherwise a late minimise could still arrive after the
    // checks had passed.
    ASSERT_TRUE(b.until([&] { return b.dispatch.running == 0; }));
    b.settle();
    EXPECT_FALSE(app->isHidden());
    EXPECT_TRUE(
        b.desk.waitFor([&] { return !minimised(b, windows[0]) && !minimised(b, windows[1]); }, 3));

    // Activation brings its front window forward, restoring it if need be.
    b.actions->minimize(windows[0]);
    ASSERT_TRUE(b.desk.waitFor([&] { return minimised(b, windows[0]); }, 3));
    ASSERT_TRUE(app->activate(0));
    EXPECT_TRUE(b.desk.waitFor(
        [&] {
            // Either window will do: the test does not fix which of the two counts as the front
            // one.
            const xcb_window_t a = b.desk.activeWindow();
            return a == windows[0] || a == windows[1];
        },
        3));
}

TEST(X11Workspace, DesktopsAreSpacesAndBringingForwardFollowsTheWindow) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient here(b.desk, {"--title", "여기"});
    TestClient there(b.desk, {"--title", "저기", "--desktop", "1"});
    ASSERT_TRUE(here.ready() && there.ready());
    SimLog log;
    AppLog appLog(log);
    SystemCalls calls(*b.symbols, appLog);

    // Space ids are desktop numbers plus one: desktop 0 is space 1, and the client started with
    // "--desktop 1" is on space 2.
    EXPECT_EQ(calls.currentSpaces(), (std::set<std::uint64_t>{1}));
    EXPECT_EQ(calls.spaces(there.window()), (std::set<std::uint64_t>{2}));
    EXPECT_EQ(calls.spaces(here.window()), (std::set<std::uint64_t>{1}));
    // An element made from a window and its pid leads back to the same X window id.
    EXPECT_EQ(calls.windowNumber(b.ax->windowElement(there.window(), there.pid())), there.window());

    // Not the window's process: refused.
    EXPECT_FALSE(calls.bringForward(here.pid(), there.window()));
    EXPECT_TRUE(calls.bringForward(there.pid(), there.window()));
    EXPECT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == there.window(); }, 3));
    // Bringing the window forward has also switched to its desktop, from space 1 to space 2.
    EXPECT_EQ(calls.currentSpaces(), (std::set<std::uint64_t>{2}));
    b.actions->switchDesktop(0);
    EXPECT_TRUE(
        b.desk.waitFor([&] { return calls.currentSpaces() == std::set<std::uint64_t>{1}; }, 3));
}

TEST(X11Workspace, TrustAndThePrivacyPanes) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(b.ax->isProcessTrusted());
    // Trust follows this check whenever it is asked, so replacing it changes the next answer.
    b.ax->keyGrabAvailable = [] { return false; };
    EXPECT_FALSE(b.ax->isProcessTrusted());
    EXPECT_FALSE(b.workspace->openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    ASSERT_FALSE(b.log.texts().empty());
    // Looks at the last line logged, so it has to come before the next openURL, which could log
    // another.
    EXPECT_NE(b.log.texts().back().find("nothing needs granting"), std::string::npos);
    EXPECT_FALSE(b.workspace->openURL("file:///etc/passwd"));
}

}  // namespace
}  // namespace pennik::x11test
