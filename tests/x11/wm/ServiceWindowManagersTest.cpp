// Each window manager configured through a settings service, as Debian packages it, on a
// session of its own: what it binds, freed its own way and given back, with the outcome
// read from the X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/x11/wm/WmTable.h"
#include "tests/x11/fixture/KeyInjector.h"
#include "tests/x11/wm/ToolRunner.h"
#include "tests/x11/wm/WmSession.h"

namespace pennik::x11test {
namespace {

// Starts each window manager with its settings service in a session of its own, then takes its Tab
// and grave chords away and gives them back. cases() supplies the programs, the expected chords
// and the tools that print the settings, and the single parameterised test walks through them. It
// finds the table entry by the name the running window manager announces, calls free(), which
// fills an undo record, and hands that record to giveBack(). After each step the result is checked
// twice: in the configuration, through bound() and snapshot(), and on the server, by trying to
// take the same grabs.
constexpr std::uint16_t kModAlt = XCB_MOD_MASK_1, kModSuper = XCB_MOD_MASK_4;
constexpr std::uint8_t kF10 = 76;

// All eight combinations, Alt before Super, Tab before grave, plain before Shift. The binds lists
// in cases() keep this order because they are compared as vectors, so a reordering here would fail
// every case that binds more than one chord.
WmChords everyChord() {
    WmChords all;
    for (bool super : {false, true})
        for (const char* key : {"Tab", "grave"})
            for (bool shift : {false, true}) all.chords.push_back({super, shift, key});
    return all;
}

struct Grab {
    std::uint8_t keycode;
    std::uint16_t mods;
};

// Turns a chord's name back into what the server is asked about: "Super+Shift+Tab" becomes the Tab
// keycode with Mod4 and Shift. An unknown name fails the test and yields an all-zero Grab.
Grab grabOf(const std::string& chordName) {
    for (const WmChord& c : everyChord().chords)
        if (c.name() == chordName)
            return {c.key == "Tab" ? KeyInjector::kTab : KeyInjector::kGrave,
                    static_cast<std::uint16_t>((c.super ? kModSuper : kModAlt) |
                                               (c.shift ? XCB_MOD_MASK_SHIFT : 0))};
    ADD_FAILURE() << "no chord " << chordName;
    return {};
}

// A name with a slash is checked as a path, anything else is looked up in PATH as a shell would.
bool onPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        // The last folder has no colon after it, so npos is cut down to the length. With
        // "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13, then start becomes 14 and the loop
        // ends.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The daemon lives in a library folder named after the architecture, not on PATH, so each folder
// under /usr/lib is tried. If none has it, or /usr/lib cannot be read, the bare name is returned
// and onPath() decides whether the case is skipped.
std::string xfconfd() {
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
        const auto p = dir.path() / "xfce4/xfconf/xfconfd";
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "xfconfd";
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The settings as the tools print them, line by line in a stable order.
std::vector<std::string> snapshot(const std::vector<std::vector<std::string>>& commands) {
    std::vector<std::string> lines;
    for (const auto& argv : commands) {
        const auto ran = runTool(argv);
        // A failing tool marks the test as failed but does not stop it, and whatever it printed is
        // still collected.
        EXPECT_TRUE(ran.started && ran.status == 0) << argv[0] << " " << argv[1];
        std::size_t start = 0;
        while (start < ran.out.size()) {
            const auto end = std::min(ran.out.find('\n', start), ran.out.size());
            // The tool's name in front keeps equal lines from two tools apart once they are sorted
            // together.
            lines.push_back(argv[0] + ": " + ran.out.substr(start, end - start));
            start = end + 1;
        }
    }
    return sorted(lines);
}

// The action ids as gdbus takes them: an array of four strings, with component and action each
// given first as an id and then as a display name.
std::vector<std::string> kglobalaccelShortcuts() {
    std::vector<std::string> out;
    for (const char* action : {"Walk Through Windows", "Walk Through Windows (Reverse)",
                               "Walk Through Windows of Current Application",
                               "Walk Through Windows of Current Application (Reverse)"})
        out.push_back("['kwin', '" + std::string(action) + "', 'KWin', '" + action + "']");
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> windowManager;
    std::vector<std::string> service;
    std::string busName;
    // The name the window manager announces, which may differ from the table's: Marco announces
    // "Metacity (Marco)".
    std::string netWmName;
    std::string entry;               // the table's name for it
    std::vector<std::string> binds;  // of every chord, as Debian ships it
    bool xi2;                        // it grabs through XInput 2, which a core grab does not see
    std::vector<std::vector<std::string>> settings;  // tools that print the settings
    std::vector<std::pair<std::string, std::string>> env = {};
};

// Two views of the same keys. gsettings prints the values in effect, defaults included, while
// dconf dumps only what has been written. A default written back explicitly would look unchanged
// in the first but show up in the second.
std::vector<std::vector<std::string>> gsettingsOf(const std::string& schema,
                                                  const std::string& path) {
    return {{"gsettings", "list-recursively", schema}, {"dconf", "dump", path}};
}

std::vector<Case> cases() {
    const std::vector<std::string> gnomeBinds = {
        "Alt+Tab",   "Alt+Shift+Tab",   "Alt+grave",   "Alt+Shift+grave",
        "Super+Tab", "Super+Shift+Tab", "Super+grave", "Super+Shift+grave"};
    // The service is asked about one action at a time, so there is one gdbus call for each
    // shortcut.
    std::vector<std::vector<std::string>> kwinSettings;
    for (const auto& id : kglobalaccelShortcuts())
        kwinSettings.push_back({"gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel",
                                "--object-path", "/kglobalaccel", "--method",
                                "org.kde.KGlobalAccel.shortcut", id});
    return {
        {"xfwm4",
         {"xfwm4", "--compositor=off", "--sm-client-disable"},
         {xfconfd()},
         "org.xfce.Xfconf",
         "Xfwm4",
         "Xfwm4",
         {"Alt+Tab", "Alt+Shift+Tab", "Super+Tab"},
         false,
         {{"xfconf-query", "-c", "xfce4-keyboard-shortcuts", "-l", "-v"}}},
        {"metacity",
         {"metacity", "--compositor=none", "--sm-disable"},
         {"/usr/libexec/dconf-service"},
         "ca.desrt.dconf",
         "Metacity",
         "Metacity",
         gnomeBinds,
         false,
         gsettingsOf("org.gnome.desktop.wm.keybindings", "/org/gnome/desktop/wm/keybindings/")},
        {"marco",
         {"marco", "--no-composite", "--sm-disable"},
         {"/usr/libexec/dconf-service"},
         "ca.desrt.dconf",
         "Metacity (Marco)",
         "Marco",
         {"Alt+Tab", "Alt+Shift+Tab", "Alt+grave", "Alt+Shift+grave"},
         false,
         gsettingsOf("org.mate.Marco.global-keybindings", "/org/mate/marco/global-keybindings/")},
        {"mutter",
         {"mutter", "--x11", "--sm-disable"},
         {"/usr/libexec/dconf-service"},
         "ca.desrt.dconf",
         "Mutter",
         "Mutter",
         gnomeBinds,
         true,
         gsettingsOf("org.gnome.desktop.wm.keybindings", "/org/gnome/desktop/wm/keybindings/")},
        {"kwin",
         {"kwin_x11"},
         {"kglobalaccel5"},
         "org.kde.kglobalaccel",
         "KWin",
         "KWin",
         {"Alt+Tab", "Alt+Shift+Tab", "Alt+grave", "Alt+Shift+grave"},
         false,
         kwinSettings,
         {{"KWIN_COMPOSE", "N"}, {"QT_QPA_PLATFORM", "xcb"}}},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace. Without
// it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ServiceWindowManager : public ::testing::TestWithParam<Case> {};

// Which window has the focus after Alt+Tab, read behind a second key mutter still handles
// (toggle-maximized, Alt+F10), which it takes in order: the window that gets maximised
// had the focus after Alt+Tab. Only where mutter does not bind Alt+Tab: a switch of its
// own holds the keyboard until it sees the hold key go up, and takes the next keys.
xcb_window_t focusAfterAltTab(WmSession& s, KeyInjector& keys, xcb_window_t a, xcb_window_t b) {
    const xcb_atom_t maxVert = s.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    auto maximised = [&](xcb_window_t w) {
        auto state = s.cardinals(w, "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), maxVert) != state.end();
    };
    // Alt+F10 is a toggle: a window already maximised would be taken for the answer, or restored
    // instead of maximised.
    for (xcb_window_t w : {a, b})
        if (maximised(w)) return XCB_NONE;  // the caller left one maximised
    // Alt goes up between the two chords, so that a switch, if there is one, is completed before
    // Alt+F10 arrives.
    keys.press(KeyInjector::kAltL);
    keys.tap(KeyInjector::kTab);
    keys.release(KeyInjector::kAltL);
    keys.press(KeyInjector::kAltL);
    keys.tap(kF10);
    keys.release(KeyInjector::kAltL);
    xcb_window_t which = XCB_NONE;
    s.waitFor(
        [&] {
            for (xcb_window_t w : {a, b})
                if (maximised(w)) which = w;
            return which != XCB_NONE;
        },
        10);
    // Neither window reacted in time. The caller compares with a real window, so this fails there
    // too.
    if (which == XCB_NONE) return XCB_NONE;
    // Leave it as it was, for the next look.
    keys.press(KeyInjector::kAltL);
    // The focus has not moved since, so the same chord restores the same window.
    keys.tap(kF10);
    keys.release(KeyInjector::kAltL);
    s.waitFor([&] { return !maximised(which); }, 10);
    return which;
}

TEST_P(ServiceWindowManager, BindingsAreFreedAndGivenBackOnItsRealConfiguration) {
    const Case& c = GetParam();
    // A missing program skips the case instead of failing it. The tools that print the settings
    // count too, since snapshot() cannot do without them.
    std::vector<std::string> programs = {c.windowManager[0], c.service[0], "gdbus"};
    for (const auto& tool : c.settings) programs.push_back(tool[0]);
    for (const std::string& program : programs)
        if (!onPath(program)) GTEST_SKIP() << program << " is not installed";
    std::string why;
    auto s = WmSession::start({.windowManager = c.windowManager,
                               .service = c.service,
                               .busName = c.busName,
                               .netWmName = c.netWmName,
                               .env = c.env},
                              &why);
    ASSERT_TRUE(s) << why;

    auto table = wmTable();
    WmEntry* entry = wmFind(table, s->windowManagerName());
    ASSERT_NE(entry, nullptr) << s->windowManagerName();
    EXPECT_EQ(entry->name(), c.entry);
    const WmChords chords = everyChord();
    // What the table says is bound as shipped. The same list is expected from bound() further
    // down, which is given the tools to ask the running session.
    EXPECT_EQ(entry->boundByDefault(chords), c.binds);

    // Builds a condition for waitFor. names and wanted are copied because the inner lambda
    // outlives this call. With wanted true every chord must be refused to another client, with
    // false every chord must be obtainable; one exception keeps the wait going.
    auto held = [&](const std::vector<std::string>& names, bool wanted) {
        return [&, names, wanted] {
            return std::all_of(names.begin(), names.end(), [&](const std::string& n) {
                const Grab g = grabOf(n);
                const bool free =
                    c.xi2 ? s->canGrabXi2(g.keycode, g.mods) : s->canGrab(g.keycode, g.mods);
                return free != wanted;
            });
        };
    };
    // Every chord it binds is a grab another client cannot have.
    ASSERT_TRUE(s->waitFor(held(c.binds, true), 20)) << "its grabs did not all appear";

    WmTools tools = sessionTools();
    EXPECT_EQ(entry->bound(chords, tools), c.binds);
    // Taken before anything is changed, as the measure for what giveBack() has to restore.
    const auto settingsBefore = snapshot(c.settings);

    WmUndo undo;
    const auto freed = entry->free(chords, tools, undo);
    ASSERT_TRUE(freed.ok) << freed.what;
    EXPECT_FALSE(undo.items.empty());
    EXPECT_EQ(undo.windowManager, c.entry);
    EXPECT_EQ(undo.what, freed.what);
    // The grabs go only when the window manager has acted on the new settings, so the server is
    // polled.
    EXPECT_TRUE(s->waitFor(held(c.binds, false), 10)) << "a chord stayed grabbed: " << freed.what;
    EXPECT_EQ(entry->bound(chords, tools), std::vector<std::string>{});
    if (c.xi2) {
        // The user's view too: Alt+Tab no longer moves the focus.
        KeyInjector keys;
        ASSERT_TRUE(keys.ok());
        // Two windows, so that a switch would have somewhere to go. The second is expected to take
        // the focus and must have it before any key is sent.
        const xcb_window_t a = s->openWindow(), b = s->openWindow();
        ASSERT_NE(a, XCB_NONE);
        ASSERT_NE(b, XCB_NONE);
        ASSERT_TRUE(s->waitFor([&] { return s->activeWindow() == b; }, 10));
        // Getting a would mean Alt+Tab moved the focus, and XCB_NONE that Alt+F10 had no visible
        // effect.
        EXPECT_EQ(focusAfterAltTab(*s, keys, a, b), b) << "it still switches on Alt+Tab";
    }

    const auto back = entry->giveBack(undo, tools);
    ASSERT_TRUE(back.ok) << back.what;
    EXPECT_EQ(entry->bound(chords, tools), c.binds);
    // Stricter than bound(): the printed settings must match line for line, so leftovers in other
    // keys of the same group show up as well.
    EXPECT_EQ(snapshot(c.settings), settingsBefore);
    EXPECT_TRUE(s->waitFor(held(c.binds, true), 10)) << "not every grab came back";
}

// The case's name becomes the end of the test's name, so one window manager can be picked with a
// filter. GoogleTest requires these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Debian, ServiceWindowManager, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pennik::x11test
