// The demonstration on sway headless (scripts/run.sh --demo): the real program with the
// bindings a user adds, terminals with Korean and Latin titles, keys through the compositor's
// virtual keyboard, a screenshot of each step (grim) in the folder given. Every wait is on
// what the compositor or the program says, each with a bound.
//
//   wayland_demo OUTDIR
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/fixture/ChildProcess.h"
#include "tests/wayland/fixture/PennikRun.h"
#include "tests/wayland/fixture/Screenshot.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/VirtualKeyboard.h"

namespace fs = std::filesystem;
using namespace pennik::wltest;
using pennik::ChildProcess;

namespace {

// Ends the whole demonstration with status 1. Because it never returns, callers may use a value
// straight after checking it, with no else branch.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "wayland demo: %s\n", why.c_str());
    std::exit(1);
}

// Members are destroyed in reverse order of declaration, so the terminals, the program and the
// keyboard go before the compositor they are connected to. Keep sway first.
struct Demo {
    std::unique_ptr<SwayHeadless> sway;
    std::unique_ptr<VirtualKeyboard> keys;
    std::unique_ptr<PennikRun> pennik;
    std::vector<std::unique_ptr<ChildProcess>> terminals;
    fs::path out;
    // Raised before use, so the first picture is 01; the number follows the shots really taken,
    // not a fixed list.
    int step = 0;

    void shot(const std::string& name, const std::string& what) {
        // Written where the compositor's user may write, then moved beside the others.
        const std::string there = sway->folder() + "/home/shot.png";
        ChildProcess grim({"/usr/bin/grim", there}, sway->clientOptions(false));
        const auto status = grim.wait(10);
        // An empty status means no exit was seen within the bound and must be tested first.
        // WEXITSTATUS has a meaning only once WIFEXITED holds, so a grim ended by a signal fails
        // here too.
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            fail("grim took no screenshot");
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "wayland-%02d-", ++step);
        const fs::path file = out / (prefix + name + ".png");
        // Copy and remove, where a rename would fail if OUTDIR lies on another file system.
        fs::copy_file(there, file, fs::copy_options::overwrite_existing);
        fs::remove(there);
        std::printf("  %s: %s\n", file.c_str(), what.c_str());
    }

    Screenshot picture() {
        auto shot = Screenshot::take(*sway, nullptr);
        if (!shot) fail("no picture of the output");
        return *shot;
    }
    // Until the output shows something else than `before`.
    Screenshot changedFrom(const Screenshot& before, const std::string& what) {
        std::optional<Screenshot> now;
        // `before` has to be taken ahead of the keys that cause the change; taken after them, it
        // could already show the result and this would wait in vain. Once the wait succeeds, `now`
        // is sure to hold a picture.
        if (!sway->waitFor(
                [&] {
                    now = picture();
                    return *now != before;
                },
                5))
            fail("the picture did not change: " + what);
        // The panel draws a moment after the first change: the picture that stays.
        Screenshot settled = *now;
        // Two successive pictures that are equal count as settled. The result is ignored on
        // purpose of the bound: if the output still changes after 2 seconds, the latest picture is
        // returned and nothing fails.
        sway->waitFor(
            [&] {
                Screenshot again = picture();
                const bool same = again == settled;
                // Replaced even when it differs, so that the next round compares with the newest
                // picture and not with the first one.
                settled = again;
                return same;
            },
            2);
        return settled;
    }

    // The title is handed to sh as $0, so it needs no quoting inside the script; it is printed as
    // the terminal's text, and the sleep keeps the window open. Returning only when the view
    // exists makes the windows appear in the order of the calls, which the later steps count on.
    void terminal(const std::string& appId, const std::string& title) {
        terminals.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/foot", "--app-id=" + appId, "--title=" + title, "--",
                                     "/bin/sh", "-c", "printf '%s\\n' \"$0\"; exec sleep 1000000",
                                     title},
            sway->clientOptions(false)));
        // Found by app id alone, so each terminal needs an id of its own: with a repeated one, the
        // earlier window would end the wait at once.
        if (!sway->waitFor([&] { return sway->view(appId).has_value(); }, 15))
            fail("the terminal " + title + " did not come");
    }
    bool focusIs(const std::string& title) {
        return sway->waitFor([&] { return sway->focusedTitle() == title; }, 5);
    }
    void focus(const std::string& appId, const std::string& title) {
        sway->ipc("[app_id=\"" + appId + "\"] focus");
        if (!focusIs(title)) fail("no focus on " + title);
    }
    // The program's model has seen the windows once a list opened and cancelled shows them.
    bool seen(std::size_t count) {
        return sway->waitFor(
            [&] {
                pennik->pump();
                // Only lines logged from here on count, so a list opened by an earlier try is not
                // taken for this one.
                const std::size_t from = pennik->log().size();
                keys->press(KEY_LEFTALT);
                keys->tap(KEY_TAB);
                const bool opened = pennik->waitForLine(" first=", 1, from);
                // Escape comes before Alt goes up, because releasing Alt with the list open would
                // switch windows. Both keys are sent even when no list was reported, so that Alt
                // is not left held for the next try.
                keys->tap(KEY_ESC);
                keys->release(KEY_LEFTALT);
                if (!opened) return false;
                for (std::size_t i = from; i < pennik->log().size(); ++i) {
                    const auto& line = pennik->log()[i];
                    const auto at = line.find(" first=");
                    if (at == std::string::npos) continue;
                    std::size_t listed = 0;
                    // One slash after " first=" is counted per listed window, and four are enough:
                    // seen(5) asks for min(5, 4) = 4 slashes.
                    for (std::size_t p = at; p < line.size(); ++p) listed += line[p] == '/';
                    return listed >= std::min<std::size_t>(count, 4);
                }
                return false;
            },
            10);
    }
};

// Names and icons the tiles show, as installed applications' entries would give them.
void entries(const SwayHeadless& sway) {
    const fs::path apps = fs::path(sway.folder()) / "home/.local/share/applications";
    fs::create_directories(apps);
    const std::vector<std::pair<std::string, std::string>> list{
        {"kakaotalk", "Name=KakaoTalk\nName[ko]=카카오톡\nIcon=foot\n"},
        {"memo", "Name=Memo\nName[ko]=메모\nIcon=gvim\n"},
        {"editor", "Name=Editor\nName[ko]=편집기\nIcon=gvim\n"},
        {"mail", "Name=Mail\nName[ko]=메일\n"},
    };
    for (const auto& [id, body] : list) {
        std::ofstream file(apps / (id + ".desktop"));
        file << "[Desktop Entry]\nType=Application\nExec=true\n" << body;
    }
    // Run as root, the folders just created belong to root, so they are given to the compositor's
    // user: applications, share, then .local, stopping short of home. The walk ends only because
    // `apps` lies below that same home path.
    for (fs::path p = apps; p != fs::path(sway.folder()) / "home"; p = p.parent_path())
        if (getuid() == 0) chown(p.c_str(), sway.user().uid, sway.user().gid);
    for (const auto& entry : fs::directory_iterator(apps))
        if (getuid() == 0) chown(entry.path().c_str(), sway.user().uid, sway.user().gid);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wayland_demo OUTDIR\n");
        return 2;
    }
    Demo demo;
    demo.out = argv[1];
    fs::create_directories(demo.out);
    // Pictures of an earlier run go first, since a run with fewer or differently numbered steps
    // would leave old ones among the new. Other files in the folder stay.
    for (const auto& entry : fs::directory_iterator(demo.out))
        if (entry.path().filename().string().rfind("wayland-", 0) == 0) fs::remove(entry.path());

    std::string why;
    demo.sway = SwayHeadless::start(
        {.config = {"bindsym Mod1+Tab exec $bin/pennik --open",
                    "bindsym Mod1+Shift+Tab exec $bin/pennik --open-backward",
                    "bindsym Mod1+grave exec $bin/pennik --open-same-app",
                    "bindsym Mod1+Control+Tab exec $bin/pennik --open-sticky",
                    "font pango:Noto Sans CJK KR 10", "output * bg #38475a solid_color",
                    "default_border normal 2", "workspace_layout tabbed"}},
        &why);
    if (!demo.sway) fail(why);
    entries(*demo.sway);
    demo.keys = VirtualKeyboard::create(*demo.sway, &why);
    if (!demo.keys) fail(why);

    std::puts("== sway headless: terminals with Korean and Latin titles");
    demo.terminal("kakaotalk", "카카오톡");
    demo.terminal("memo", "메모 — 오늘 할 일");
    demo.terminal("editor", "README.md - Editor");
    demo.terminal("foot", "Terminal");
    demo.terminal("mail", "Mail");

    std::puts("== Pennik, with the compositor's bindings");
    demo.pennik = std::make_unique<PennikRun>(*demo.sway, PennikRun::Options{.qpa = "wayland"});
    if (!demo.pennik->waitForLine("the compositor's key binding sends it", 15))
        fail("Pennik did not start:\n" + demo.pennik->logText());
    // The first launch's settings window, a window of the compositor's like any other.
    const int pid = demo.pennik->pid();
    // Matches on the process id, so any view of the program counts, whatever its title.
    const auto settings = [&] {
        for (const auto& v : demo.sway->views())
            if (v.pid == pid) return true;
        return false;
    };
    // A window that does not come is no failure: the shot is skipped and "desktop" becomes picture
    // 01.
    if (demo.sway->waitFor(settings, 10)) {
        demo.shot("settings", "the settings window of the first launch");
        // sway's kill asks the window to close; it does not signal the process, so the program
        // runs on.
        demo.sway->ipc("[pid=" + std::to_string(pid) + "] kill");
        demo.sway->waitFor([&] { return !settings(); }, 5);
    }

    // These two focuses set the order the next steps rely on: Terminal, 카카오톡, then Mail, the last
    // terminal opened.
    demo.focus("kakaotalk", "카카오톡");
    demo.focus("foot", "Terminal");
    if (!demo.seen(5)) fail("Pennik did not see the windows:\n" + demo.pennik->logText());
    // The list that seen() opened and cancelled must have left the focus where it was.
    if (!demo.focusIs("Terminal")) fail("the focus moved");
    demo.shot("desktop", "Terminal in front, 카카오톡 used before it");

    std::puts(
        "== quick tap: Alt+Tab pressed and released at once goes back to the previous window");
    // No wait between the keys: the binding has to start a process to ask for the list, so Alt may
    // be up before the request arrives.
    demo.keys->press(KEY_LEFTALT);
    demo.keys->tap(KEY_TAB);
    demo.keys->release(KEY_LEFTALT);
    if (!demo.focusIs("카카오톡")) fail("the quick tap did not reach 카카오톡");
    demo.shot("quick-tap", "카카오톡 in front, no panel shown");

    std::puts("== hold and browse: Alt held, Tab, Tab");
    Screenshot before = demo.picture();
    demo.keys->press(KEY_LEFTALT);
    demo.keys->tap(KEY_TAB);
    // The settled panel becomes the new baseline. Compared with the bare desktop, the next check
    // would pass at once, whether or not the second Tab moved anything.
    before = demo.changedFrom(before, "no panel");
    demo.keys->tap(KEY_TAB);
    before = demo.changedFrom(before, "the selection did not move");
    demo.shot("browse", "the panel, the third window selected");
    // The order is now 카카오톡, Terminal, Mail: the first Tab selects Terminal and the second Mail,
    // which the release picks.
    demo.keys->release(KEY_LEFTALT);
    if (!demo.focusIs("Mail")) fail("the release did not pick Mail");
    demo.shot("browsed", "the release switched to the third window, Mail");

    std::puts("== typed ㅋㅋㅇ (keys z z d) finds 카카오톡");
    before = demo.picture();
    demo.keys->press(KEY_LEFTALT);
    demo.keys->tap(KEY_TAB);
    before = demo.changedFrom(before, "no panel");
    // On the Korean two-set layout z is ㅋ and d is ㅇ, so zzd gives ㅋㅋㅇ, the initial consonants of
    // 카, 카 and 오.
    demo.keys->type("zzd");
    before = demo.changedFrom(before, "the list did not filter");
    demo.shot("filter", "only 카카오톡 is left");
    demo.keys->release(KEY_LEFTALT);
    if (!demo.focusIs("카카오톡")) fail("the release did not pick 카카오톡");
    demo.shot("picked", "the release switched to 카카오톡");

    // Stopped while the compositor still runs, so the status tells how the program answers SIGTERM
    // and not how it takes a lost connection.
    auto status = demo.pennik->stop(SIGTERM);
    std::puts("== Pennik's log");
    // Printed before the status is judged, so the log is there when the check below fails.
    std::fputs(demo.pennik->logText().c_str(), stdout);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        fail("Pennik did not end cleanly");
    return 0;
}
