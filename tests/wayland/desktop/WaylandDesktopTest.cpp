// The desktop seam on a real sway: the windows it lists, the recency as the compositor's focus
// moves, what focus, close and a put-away window do, the applications' names, and the
// outputs as screens. Each outcome is read back from the compositor's own tree.
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace pennik {
namespace {

using wltest::SwayHeadless;
using wltest::TestWindow;
namespace fs = std::filesystem;

class CountingSound : public Sound {
  public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

class QuietLog : public Log {
  public:
    void write(const std::string&, const std::string&, LogLevel, std::string_view,
               std::span<const LogArg>) override {}
};

// One sway, and the program's side of it as the session builds it.
struct Desk {
    std::unique_ptr<SwayHeadless> sway;
    x11test::TestDispatch dispatch;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandScreens> screens;
    std::unique_ptr<WaylandToplevels> toplevels = std::make_unique<WaylandToplevels>();
    DesktopEntries entries;
    ImageCache images;
    QuietLog log;
    CountingSound sound;
    std::unique_ptr<WaylandDesktop> desktop;
    int changes = 0;
    std::vector<std::uint32_t> focused;

    // The compositor, then windows opened by the caller, then connect().
    explicit Desk(SwayHeadless::Options options = {}) {
        std::string why;
        sway = SwayHeadless::start(options, &why);
        EXPECT_TRUE(sway) << why;
    }
    void connect() {
        std::string why;
        connection = WaylandConnection::open(dispatch, sway->socketPath(), &why);
        ASSERT_TRUE(connection) << why;
        screens = std::make_unique<WaylandScreens>(*connection);
        screens->focusedOutput = [this] { return toplevels->activatedOutput(); };
        ASSERT_TRUE(toplevels->connect(*connection));
        ASSERT_TRUE(connection->roundtrip());
        desktop = std::make_unique<WaylandDesktop>(WaylandDesktop::Parts{
            .connection = *connection,
            .toplevels = *toplevels,
            .sound = sound,
            .entries = entries,
            .images = images,
            .log = log,
            .logSubsystem = "test",
            .selfAppIds = {"pennik"},
            .screens = screens.get(),
        });
        desktop->onChange = [this] { ++changes; };
        desktop->onFocus = [this](std::uint32_t id) { focused.push_back(id); };
        desktop->start();
    }
    std::unique_ptr<TestWindow> open(const std::string& appId, const std::string& title) {
        std::string why;
        auto w = TestWindow::open(*sway, {.appId = appId, .title = title}, &why);
        EXPECT_TRUE(w) << why;
        return w;
    }
    // Pumps the main thread until `condition` holds, at most `bound` seconds.
    bool until(const std::function<bool()>& condition, double bound = 5) {
        return dispatch.pumpUntil(condition, bound);
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& w : desktop->list({}).windows) out.push_back(w.title);
        return out;
    }
    std::optional<DesktopWindow> byTitle(const std::string& title) {
        for (const auto& w : desktop->list({}).windows)
            if (w.title == title) return w;
        return std::nullopt;
    }
    std::optional<std::string> appIdOf(const DesktopWindow& w) { return toplevels->appIdOf(w.pid); }
};

TEST(WaylandDesktop, ListsTheWindowsByRecencyAsTheCompositorsFocusMoves) {
    Desk d;
    ASSERT_TRUE(d.sway);
    auto editor = d.open("editor", "편집기 창");
    auto mail = d.open("mail", "받은 편지함");
    auto self = d.open("pennik", "설정");  // the program's own: never listed
    auto term = d.open("term", "터미널");
    ASSERT_TRUE(editor && mail && self && term);
    d.connect();

    // The window in front heads the list; the others found at the start follow newest first,
    // the nearest guess at their use the compositor allows.
    Desktop::Opened opened = d.desktop->open({});
    ASSERT_EQ(opened.listing.windows.size(), 3u);
    EXPECT_EQ(d.titles(), (std::vector<std::string>{"터미널", "받은 편지함", "편집기 창"}));
    EXPECT_TRUE(opened.listing.frontIsListed);
    EXPECT_EQ(d.appIdOf(opened.listing.windows.front()), "term");
    EXPECT_EQ(opened.frontApp, opened.listing.windows.front().pid);
    std::set<std::string> apps;
    for (const auto& w : opened.listing.windows) {
        apps.insert(d.appIdOf(w).value_or("?"));
        EXPECT_FALSE(w.minimized);
        EXPECT_NE(w.pid, 0);
    }
    EXPECT_EQ(apps, (std::set<std::string>{"editor", "mail", "term"}));

    // The user's focus through the compositor moves a window to the front, and is told.
    ASSERT_TRUE(editor->focus());
    ASSERT_TRUE(d.until([&] { return d.titles().front() == "편집기 창"; }));
    ASSERT_TRUE(d.until([&] { return !d.focused.empty(); }));
    EXPECT_EQ(d.focused.back(), d.byTitle("편집기 창")->id);
    ASSERT_TRUE(mail->focus());
    ASSERT_TRUE(d.until([&] { return d.titles().front() == "받은 편지함"; }));
    EXPECT_EQ(d.titles(), (std::vector<std::string>{"받은 편지함", "편집기 창", "터미널"}));

    // The program's own window in front: none of the listed ones is.
    ASSERT_TRUE(self->focus());
    ASSERT_TRUE(d.until([&] { return d.desktop->front() == 0; }));
    opened = d.desktop->open({});
    EXPECT_FALSE(opened.listing.frontIsListed);
    EXPECT_EQ(opened.frontApp, 0);

    // One application's windows; a new title and a window that appears are reported.
    ASSERT_TRUE(mail->focus());
    ASSERT_TRUE(d.until([&] { return d.desktop->front() != 0; }));
    auto second = d.open("mail", "보낸 편지함");
    opened = d.desktop->open({.frontAppOnly = true});
    ASSERT_EQ(opened.listing.windows.size(), 2u);
    EXPECT_EQ(opened.listing.windows[0].title, "보낸 편지함");
    EXPECT_EQ(opened.listing.windows[1].title, "받은 편지함");
    const int before = d.changes;
    ASSERT_TRUE(term->retitle("새 터미널"));
    ASSERT_TRUE(d.until([&] { return d.changes > before && d.byTitle("새 터미널"); }));
    EXPECT_GT(d.desktop->arrival(d.byTitle("보낸 편지함")->id), 0u);
    EXPECT_EQ(d.desktop->arrival(d.byTitle("편집기 창")->id), 0u);
}

TEST(WaylandDesktop, FocusCloseAndAWindowPutAwayComeThroughTheCompositor) {
    Desk d;
    ASSERT_TRUE(d.sway);
    auto editor = d.open("editor", "편집기 창");
    auto mail = d.open("mail", "받은 편지함");
    auto term = d.open("term", "터미널");
    ASSERT_TRUE(editor && mail && term);
    d.connect();

    // A focus makes the window the most recent at once, and sway focuses it.
    const DesktopWindow target = *d.byTitle("편집기 창");
    d.desktop->focus(target);
    EXPECT_EQ(d.titles().front(), "편집기 창");
    EXPECT_TRUE(d.sway->waitFor([&] { return d.sway->focusedAppId() == "editor"; }, 5));

    // The same from another thread, ahead of the main thread's focus().
    const DesktopWindow other = *d.byTitle("받은 편지함");
    auto ahead = d.desktop->focusAhead(other);
    ASSERT_TRUE(ahead);
    std::thread([&] { ahead(); }).join();
    EXPECT_TRUE(d.sway->waitFor([&] { return d.sway->focusedAppId() == "mail"; }, 5));
    d.desktop->focus(other);
    EXPECT_EQ(d.titles().front(), "받은 편지함");

    // A window in the scratchpad comes back on focus.
    ASSERT_TRUE(d.sway->ipc("[app_id=term] move scratchpad"));
    ASSERT_TRUE(d.sway->waitFor([&] { return !term->view()->visible; }, 5));
    d.desktop->focus(*d.byTitle("터미널"));
    EXPECT_TRUE(d.sway->waitFor(
        [&] { return d.sway->focusedAppId() == "term" && term->view()->visible; }, 5));

    // A close asks the client; the window leaves the list when the compositor says so.
    d.desktop->close(*d.byTitle("받은 편지함"));
    EXPECT_TRUE(mail->waitExit(5));
    EXPECT_TRUE(d.until([&] { return !d.byTitle("받은 편지함"); }));
    EXPECT_FALSE(d.desktop->window(other.id));
    EXPECT_EQ(d.sound.beeps, 0);
    // A window gone already is refused with the bell, and asks nothing of anyone.
    d.desktop->close(other);
    EXPECT_EQ(d.sound.beeps, 1);
    d.desktop->focus(other);
    EXPECT_FALSE(d.desktop->focusAhead(other));
    EXPECT_EQ(d.sway->focusedAppId(), "term");
}

TEST(WaylandDesktop, NamesAnApplicationByItsDesktopEntryKoreanFirst) {
    // A data folder of the test's own, as the user's session would have.
    const fs::path data =
        fs::temp_directory_path() / ("pennik-wl-entries-" + std::to_string(getpid()));
    fs::create_directories(data / "applications");
    std::ofstream(data / "applications" / "org.example.Editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Editor\nName[ko]=편집기\n"
           "GenericName=Text Editor\nExec=editor %F\n";
    std::ofstream(data / "applications" / "mailer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer\n"
           "StartupWMClass=post\n";
    const char* saved = std::getenv("XDG_DATA_DIRS");
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_DATA_HOME", (data / "none").c_str(), 1);
    {
        Desk d;
        ASSERT_TRUE(d.sway);
        auto editor = d.open("org.example.Editor", "문서");
        auto mail = d.open("post", "편지");
        auto bare = d.open("unknown-app", "이름 없는 앱");
        ASSERT_TRUE(editor && mail && bare);
        d.connect();
        const auto e = *d.byTitle("문서");
        EXPECT_EQ(d.desktop->appName(e.pid), "편집기");
        const auto names = d.desktop->appNames(e.pid);
        for (const char* n : {"편집기", "Editor", "Text Editor", "org.example.Editor"})
            EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
        EXPECT_EQ(d.desktop->appName(d.byTitle("편지")->pid), "Mailer");
        EXPECT_EQ(d.desktop->appName(d.byTitle("이름 없는 앱")->pid), "unknown-app");
        EXPECT_FALSE(d.desktop->appIcon(d.byTitle("이름 없는 앱")->pid));
    }
    if (saved)
        setenv("XDG_DATA_DIRS", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

TEST(WaylandDesktop, OutputsAreScreensInPointsWithTheirScale) {
    Desk d({.config = {"output HEADLESS-1 scale 2"}, .width = 1280, .height = 720});
    ASSERT_TRUE(d.sway);
    d.connect();
    ASSERT_EQ(d.connection->outputs().size(), 1u);
    const auto& output = d.connection->outputs().front();
    EXPECT_EQ(output.scale, 2);
    EXPECT_EQ(output.connector, "HEADLESS-1");
    const auto screens = d.screens->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 640, 360));
    EXPECT_EQ(d.screens->mainScreen(), screens[0]);

    // Moved to the right, the first output still holds the origin.
    int changes = 0;
    d.screens->onChange = [&] { ++changes; };
    ASSERT_TRUE(d.sway->ipc("output HEADLESS-1 position 100 50 scale 1"));
    ASSERT_TRUE(
        d.until([&] { return changes > 0 && d.screens->screens()[0].frame.width() == 1280; }));
    EXPECT_EQ(d.screens->screens()[0].frame, Rect(0, 0, 1280, 720));
    // A frame 10 points below the output's top edge, in compositor coordinates and back.
    const Rect top(100, 60, 200, 100);
    const Rect seam = d.screens->fromCompositor(top);
    EXPECT_EQ(seam, Rect(0, 720 - 10 - 100, 200, 100));
    EXPECT_EQ(d.screens->toCompositor(seam), top);
    ASSERT_TRUE(d.screens->outputAt(seam));
    EXPECT_EQ(d.screens->outputAt(seam)->connector, "HEADLESS-1");
}

// Two outputs: the main screen is the focused window's, and a list of one screen's windows
// holds those on its output.
TEST(WaylandDesktop, TheFocusedWindowsOutputIsTheMainScreenAndListsOneScreen) {
    Desk d;
    ASSERT_TRUE(d.sway);
    ASSERT_TRUE(d.sway->ipc("create_output"));
    // Each opened where it stays: sway 1.7 tells no output change of a view moved later.
    ASSERT_TRUE(d.sway->ipc("focus output HEADLESS-2"));
    auto mail = d.open("mail", "받은 편지함");
    ASSERT_TRUE(d.sway->ipc("focus output HEADLESS-1"));
    auto editor = d.open("editor", "편집기 창");
    ASSERT_TRUE(editor && mail);
    d.connect();
    ASSERT_TRUE(d.until([&] { return d.screens->screens().size() == 2; }));
    // sway tells a view's output once it has drawn it there.
    ASSERT_TRUE(d.until([&] {
        return !d.toplevels->find(d.byTitle("편집기 창")->id)->now.outputs.empty() &&
               !d.toplevels->find(d.byTitle("받은 편지함")->id)->now.outputs.empty();
    }));
    const std::vector<Screen> screens = d.screens->screens();
    // The first output holds the origin; the second is beside it, bottoms aligned.
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1280, 720));
    EXPECT_EQ(screens[1].frame.minX(), 1280);

    ASSERT_TRUE(mail->focus());
    ASSERT_TRUE(d.until([&] { return d.desktop->front() == d.byTitle("받은 편지함")->id; }));
    EXPECT_EQ(d.screens->mainScreen(), screens[1]);
    ASSERT_TRUE(editor->focus());
    ASSERT_TRUE(d.until([&] { return d.screens->mainScreen() == screens[0]; }));

    std::vector<Rect> frames = {screens[0].frame, screens[1].frame};
    auto titlesOn = [&](std::size_t index) {
        std::vector<std::string> out;
        const auto listing = d.desktop->open({.screen = Desktop::OneScreen{frames, index}}).listing;
        for (const auto& w : listing.windows) out.push_back(w.title);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(titlesOn(0), (std::vector<std::string>{"편집기 창"}));
    EXPECT_EQ(titlesOn(1), (std::vector<std::string>{"받은 편지함"}));
}

// A thousand toplevels come at once when the window list is bound: the reader takes them in
// while the main thread is busy elsewhere. (Were it to wait for the main thread, a compositor
// would cut the program off once more of them came than its socket holds, as sway does with
// a few thousand.)
TEST(WaylandDesktop, AThousandToplevelsAtTheBindAreReadWhileTheMainThreadIsBusy) {
    constexpr int kCrowd = 1000;
    Desk d({.config = {"for_window [app_id=\"^app\"] floating enable"}});
    ASSERT_TRUE(d.sway);
    const std::string copy = d.sway->bin("many_toplevels");
    fs::copy_file(PENNIK_MANY_TOPLEVELS_PATH, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
    ChildProcess crowd({copy, std::to_string(kCrowd)}, d.sway->clientOptions(true));
    ASSERT_EQ(crowd.readLine(60), "mapped " + std::to_string(kCrowd));

    std::string why;
    d.connection = WaylandConnection::open(d.dispatch, d.sway->socketPath(), &why);
    ASSERT_TRUE(d.connection) << why;
    const std::uint64_t before = d.connection->reads();
    ASSERT_TRUE(d.toplevels->connect(*d.connection));
    // The main thread dispatches nothing until the reader has read many times.
    EXPECT_TRUE(wltest::waitUntil([&] { return d.connection->reads() > before + 10; }, 10));
    ASSERT_TRUE(d.until(
        [&] {
            return d.connection->failed() ||
                   d.toplevels->size() == static_cast<std::size_t>(kCrowd);
        },
        20));
    EXPECT_FALSE(d.connection->failed());
    EXPECT_EQ(d.toplevels->size(), static_cast<std::size_t>(kCrowd));
}

TEST(WaylandDesktop, TheCompositorsLossIsToldOnce) {
    Desk d;
    ASSERT_TRUE(d.sway);
    d.connect();
    int lost = 0;
    d.connection->onLost = [&] { ++lost; };
    d.sway->kill();
    ASSERT_TRUE(d.until([&] { return lost > 0; }));
    EXPECT_TRUE(d.connection->failed());
    EXPECT_FALSE(d.connection->roundtrip());
    d.dispatch.runPending();
    EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace pennik

namespace pennik {
namespace {

TEST(WaylandSession, HandsOutThePlatformAndTheDesktopOnTheCompositor) {
    std::string why;
    auto sway = SwayHeadless::start({}, &why);
    ASSERT_TRUE(sway) << why;
    auto window = TestWindow::open(*sway, {.appId = "editor", .title = "편집기 창"}, &why);
    ASSERT_TRUE(window) << why;
    // A window named as the toolkit names the running program's: its own, never listed.
    auto own = TestWindow::open(*sway, {.appId = "tests_wayland_desktop", .title = "설정"}, &why);
    ASSERT_TRUE(own) << why;
    ASSERT_TRUE(window->focus());
    x11test::TestDispatch dispatch;
    const fs::path config =
        fs::temp_directory_path() / ("pennik-wl-session-" + std::to_string(getpid()));
    auto session = WaylandSession::open(dispatch,
                                        {.display = sway->socketPath(),
                                         .configFolder = config.string(),
                                         .autostartHome = config.string(),
                                         .executable = "/usr/bin/pennik"},
                                        &why);
    ASSERT_TRUE(session) << why;
    Platform platform = session->platform();
    EXPECT_TRUE(platform.trust.isProcessTrusted());
    // No window pictures, and nothing to ask the user for them.
    EXPECT_FALSE(platform.capture.preflightAccess());
    EXPECT_FALSE(platform.capture.accessCanBeGranted());
    EXPECT_EQ(platform.words.command, DesktopWords::pc().command);
    ASSERT_EQ(platform.screens.screens().size(), 1u);
    EXPECT_EQ(platform.screens.screens()[0].frame, Rect(0, 0, 1280, 720));

    ImageCache images;
    auto desktop = session->makeDesktop(images, "test");
    desktop->start();
    const auto listing = desktop->open({}).listing;
    ASSERT_EQ(listing.windows.size(), 1u);
    EXPECT_EQ(listing.windows[0].title, "편집기 창");
    EXPECT_TRUE(listing.frontIsListed);

    bool lost = false;
    session->onLost([&] { lost = true; });
    EXPECT_FALSE(session->gone());
    sway->kill();
    EXPECT_TRUE(dispatch.pumpUntil([&] { return lost; }, 5));
    EXPECT_TRUE(session->gone());
    desktop.reset();
    session.reset();
    fs::remove_all(config);
}

TEST(WaylandSession, SaysWhyItCannotOpen) {
    x11test::TestDispatch dispatch;
    std::string why;
    WaylandSession::Options options;
    options.display = "/nonexistent/wayland-9";
    EXPECT_FALSE(WaylandSession::open(dispatch, options, &why));
    EXPECT_EQ(why, "cannot connect to the Wayland compositor at /nonexistent/wayland-9");
    // What a compositor lacks, named by the globals a user can look up.
    EXPECT_EQ(WaylandConnection::missing(false, false),
              "the compositor offers no zwlr_foreign_toplevel_manager_v1 (the window list) and "
              "no zwlr_layer_shell_v1 (the panel)");
    EXPECT_EQ(WaylandConnection::missing(true, false),
              "the compositor offers no zwlr_layer_shell_v1 (the panel)");
    EXPECT_EQ(WaylandConnection::missing(true, true), "");
}

}  // namespace
}  // namespace pennik
