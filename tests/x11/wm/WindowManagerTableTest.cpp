// Each window manager of the table on its real configuration, as Debian packages it:
// started on its own Xvfb with a fresh home, its binding of the chords read, freed
// (another client can then grab the chord), and given back (it holds the chord again
// and its configuration is byte for byte what it was).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/KeySource.h"
#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmTable.h"
#include "platform/x11/wm/WmUndoStore.h"
#include "platform/x11/wm/X11WindowManagerKeys.h"
#include "tests/fixture/ChildProcess.h"
#include "tests/x11/fixture/WmDesktop.h"

namespace pennik {
namespace {

using x11test::WmDesktop;
namespace fs = std::filesystem;

const std::vector<std::int64_t> kTriggers{48, 50};  // Tab, grave

struct Case {
    std::string name;                // the entry's
    std::vector<std::string> argv;   // how it starts
    std::uint64_t hold;              // kFlagCommand (Alt) or kFlagAlternate (Super)
    std::string configFile;          // relative to the home: the file a free edits
    std::string userConfig;          // written there first; empty: the user has none
    std::vector<std::string> bound;  // empty: the entry's boundByDefault
    // Other files of the window manager's, relative to the home, written first.
    std::vector<std::pair<std::string, std::string>> seeds = {};
};

// fluxbox's first start writes its files and then, in the background, runs its configuration
// updater, which rewrites them and tells fluxbox to reload whenever it gets to it: under load,
// in the middle of a free or a give back. An init of the current version has nothing to update.
const std::vector<std::pair<std::string, std::string>> kFluxboxCurrent = {
    {".fluxbox/init", "session.configVersion: 13\n"}};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

bool installed(const std::string& program) {
    ChildProcess probe({"sh", "-c", "command -v \"$0\" >/dev/null", program}, {.quiet = true});
    return probe.wait(10) == 0;
}

std::optional<std::string> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

WmDesktop::Chord chord(const std::string& name) {
    WmDesktop::Chord c;
    c.mods = name.starts_with("Super") ? XCB_MOD_MASK_4 : XCB_MOD_MASK_1;
    if (name.find("+Shift") != std::string::npos) c.mods |= XCB_MOD_MASK_SHIFT;
    c.key = name.ends_with("grave") ? "grave" : "Tab";
    return c;
}

class WindowManagerTable : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pennik-wm-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        home_ = tmpl;
        fs::create_directories(home_ / ".config");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    std::unique_ptr<X11WindowManagerKeys> keysFor(const WmDesktop& desk) {
        X11WindowManagerKeys::Options o;
        o.display = desk.display();
        o.home = home_.string();
        o.configHome = (home_ / ".config").string();
        o.undoPath = (home_ / "pennik" / "window-manager-undo").string();
        return std::make_unique<X11WindowManagerKeys>(std::move(o));
    }
    fs::path home_;
};

TEST_P(WindowManagerTable, FreesAndGivesBackItsBindingOnItsRealConfiguration) {
    const Case& c = GetParam();
    if (!installed(c.argv[0])) GTEST_SKIP() << c.argv[0] << " is not installed";
    const fs::path config = home_ / c.configFile;
    for (const auto& [file, text] : c.seeds) {
        fs::create_directories((home_ / file).parent_path());
        std::ofstream(home_ / file) << text;
    }
    if (!c.userConfig.empty()) {
        fs::create_directories(config.parent_path());
        std::ofstream(config) << c.userConfig;
    }
    std::string why;
    auto desk = WmDesktop::start(c.argv, home_.string(), &why);
    ASSERT_TRUE(desk) << why;
    auto keys = keysFor(*desk);

    auto table = wmTable();
    WmEntry* entry = wmFind(table, keys->running().name);
    ASSERT_TRUE(entry) << "not recognised: " << keys->running().name;
    EXPECT_EQ(entry->name(), c.name);
    const WmChords chords = WmChords::from(c.hold, kTriggers);
    const std::vector<std::string> expected =
        c.bound.empty() ? entry->boundByDefault(chords) : c.bound;

    if (expected.empty()) {
        // Nothing to free: the chords are the program's as it is, and a free changes nothing.
        EXPECT_TRUE(keys->read(c.hold, kTriggers).bound.empty());
        EXPECT_FALSE(desk->held(chord(chords.chords[0].name())));
        EXPECT_TRUE(keys->free(c.hold, kTriggers).ok);
        EXPECT_FALSE(keys->read(c.hold, kTriggers).freedByUs);
        EXPECT_FALSE(fs::exists(config));
        return;
    }
    // Its grabs may come a while after it took the screen.
    for (const auto& name : expected)
        ASSERT_TRUE(desk->waitFor([&] { return desk->held(chord(name)); }, 15))
            << c.name << " does not hold " << name;
    // Settled once its grabs are in: files (and its own copies) as it left them.
    const std::optional<std::string> before = slurp(config);

    WindowManagerChords read = keys->read(c.hold, kTriggers);
    EXPECT_EQ(read.windowManager, c.name);
    EXPECT_EQ(read.bound, expected);
    EXPECT_TRUE(read.canFree);
    EXPECT_FALSE(read.freedByUs);

    const auto freed = keys->free(c.hold, kTriggers);
    ASSERT_TRUE(freed.ok) << freed.what;
    EXPECT_NE(freed.what.find(expected[0]), std::string::npos) << freed.what;
    // Free, and not because it is restarting: it is back, without the chords.
    auto back = [&] { return wmFind(table, keys->running().name) == entry; };
    for (const auto& name : expected)
        EXPECT_TRUE(desk->waitFor([&] { return back() && !desk->held(chord(name)); }, 15))
            << c.name << " still holds " << name;
    read = keys->read(c.hold, kTriggers);
    EXPECT_TRUE(read.bound.empty()) << read.bound.size() << " still bound";
    EXPECT_TRUE(read.freedByUs);
    EXPECT_EQ(read.changed, freed.what);
    // One change at a time: a second free would lose the first one's way back.
    EXPECT_FALSE(keys->free(c.hold, kTriggers).ok);

    const auto given = keys->giveBack();
    ASSERT_TRUE(given.ok) << given.what;
    for (const auto& name : expected)
        EXPECT_TRUE(desk->waitFor([&] { return desk->held(chord(name)); }, 15))
            << c.name << " does not hold " << name << " again";
    EXPECT_EQ(slurp(config), before);
    EXPECT_FALSE(keys->read(c.hold, kTriggers).freedByUs);
    EXPECT_FALSE(keys->giveBack().ok);
    // Nothing of ours left beside it.
    for (const auto& f : fs::recursive_directory_iterator(home_))
        EXPECT_EQ(f.path().string().find(WmConfigFile::kBackupSuffix), std::string::npos)
            << f.path();
}

const std::string kI3User =
    "set $alt Mod1\n"
    "bindsym $alt+Tab focus right\n"
    "bindsym --release Mod1+Shift+Tab focus left\n"
    "mode \"resize\" {\n"
    "    bindsym Mod1+grave mode \"default\"\n"
    "}\n";

INSTANTIATE_TEST_SUITE_P(
    Debian, WindowManagerTable,
    ::testing::Values(
        Case{
            "Openbox", {"openbox", "--sm-disable"}, kFlagCommand, ".config/openbox/rc.xml", {}, {}},
        Case{"Fluxbox", {"fluxbox"}, kFlagCommand, ".fluxbox/keys", {}, {}, kFluxboxCurrent},
        Case{"Fluxbox", {"fluxbox"}, kFlagAlternate, ".fluxbox/keys", {}, {}, kFluxboxCurrent},
        Case{"IceWM", {"icewm"}, kFlagCommand, ".icewm/preferences", {}, {}},
        Case{"JWM", {"jwm"}, kFlagCommand, ".jwmrc", {}, {}},
        Case{"herbstluftwm",
             {"herbstluftwm"},
             kFlagCommand,
             ".config/herbstluftwm/autostart",
             {},
             {}},
        Case{"i3", {"i3"}, kFlagCommand, ".config/i3/config", {}, {}},
        Case{
            "i3", {"i3"}, kFlagCommand, ".config/i3/config", kI3User, {"Alt+Tab", "Alt+Shift+Tab"}},
        Case{"awesome", {"awesome"}, kFlagAlternate, ".config/awesome/rc.lua", {}, {}}),
    [](const auto& info) {
        const Case& c = info.param;
        std::string n = c.name + (c.hold == kFlagAlternate ? "Super" : "Alt") +
                        (c.userConfig.empty() ? "" : "UserFile");
        n.erase(std::remove_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }),
                n.end());
        return n;
    });

// A change made under one window manager is not given back under another: its files
// and tools are not the running one's.
TEST_F(WindowManagerTable, RefusesToGiveBackUnderAnotherWindowManager) {
    if (!installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    std::string why;
    auto desk = WmDesktop::start({"openbox", "--sm-disable"}, home_.string(), &why);
    ASSERT_TRUE(desk) << why;
    auto keys = keysFor(*desk);
    WmUndoStore store((home_ / "pennik" / "window-manager-undo").string());
    ASSERT_TRUE(store.save({"Fluxbox",
                            {{"file", (home_ / ".fluxbox/keys").string()}},
                            "Alt+Tab taken out of ~/.fluxbox/keys"}));

    const auto given = keys->giveBack();
    EXPECT_FALSE(given.ok);
    EXPECT_NE(given.what.find("Fluxbox"), std::string::npos) << given.what;
    EXPECT_NE(given.what.find("Openbox"), std::string::npos) << given.what;
    EXPECT_TRUE(store.load().has_value());
    EXPECT_FALSE(keys->free(kFlagCommand, kTriggers).ok);
}

// A change whose way back cannot be kept is not made.
TEST_F(WindowManagerTable, AFreeWhoseUndoCannotBeKeptChangesNothing) {
    if (!installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    std::string why;
    auto desk = WmDesktop::start({"openbox", "--sm-disable"}, home_.string(), &why);
    ASSERT_TRUE(desk) << why;
    ASSERT_TRUE(desk->waitFor([&] { return desk->held(chord("Alt+Tab")); }, 15));
    std::ofstream(home_ / "pennik") << "a file where the folder would be";
    auto keys = keysFor(*desk);

    const auto freed = keys->free(kFlagCommand, kTriggers);
    EXPECT_FALSE(freed.ok);
    EXPECT_NE(freed.what.find("nothing was changed"), std::string::npos) << freed.what;
    EXPECT_FALSE(fs::exists(home_ / ".config/openbox/rc.xml"));
    // Told to reload what it had: it holds the chord again.
    EXPECT_TRUE(desk->waitFor([&] { return desk->held(chord("Alt+Tab")); }, 15));
    EXPECT_FALSE(keys->read(kFlagCommand, kTriggers).freedByUs);
}

}  // namespace
}  // namespace pennik
