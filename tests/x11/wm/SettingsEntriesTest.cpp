// The settings-service entries on a user's own configuration, through a runner that
// answers as the tools would: what each reads, writes and gives back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/x11/wm/GSettingsEntry.h"
#include "platform/x11/wm/GVariantText.h"
#include "platform/x11/wm/KwinEntry.h"
#include "platform/x11/wm/WmAccelerator.h"
#include "platform/x11/wm/XfwmEntry.h"

namespace pennik {
namespace {

// Answers by the whole command line; anything not given runs and prints `otherwise`.
struct FakeTools {
    // Keyed by the arguments joined with single spaces, with no quoting, so an argument that holds
    // spaces looks the same here as several arguments.
    std::map<std::string, WmTools::Ran> answers;
    // A started tool with exit status 0 and no output, so a set or reset succeeds unless a test
    // answers that command line otherwise.
    WmTools::Ran otherwise{true, 0, ""};
    std::vector<std::string> calls;
    // The runner keeps a pointer to this object, so the FakeTools must outlive the WmTools and
    // stay where it is. Answers are looked up when a command runs, so one added or replaced after
    // this call still counts.
    WmTools tools() {
        WmTools t;
        t.home = "/home/u";
        t.configHome = "/home/u/.config";
        t.display = ":9";
        t.run = [this](const std::vector<std::string>& argv) {
            std::string line;
            for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
            calls.push_back(line);
            auto it = answers.find(line);
            return it != answers.end() ? it->second : otherwise;
        };
        return t;
    }
    void answer(const std::string& line, std::string out, int status = 0) {
        answers[line] = {true, status, std::move(out)};
    }
    // Drops the reads by the shape of their command line and takes whatever remains for a write.
    // "KGlobalAccel.shortcut " with its trailing space drops the query but keeps
    // setForeignShortcut. A new kind of read has to be added here, or the tests that compare the
    // whole list will see it as a change; kreadconfig5 is not filtered.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.find(" list-recursively ") == std::string::npos &&
                c.rfind("dconf read", 0) != 0 && c.find(" -l -v") == std::string::npos &&
                c.find("KGlobalAccel.shortcut ") == std::string::npos)
                out.push_back(c);
        return out;
    }
};

// The second flag is Shift, so these are Alt+Tab, Alt+Shift+Tab, Alt+grave and Alt+Shift+grave.
// None of them uses Super, which lets the tests below check that a Super binding beside them
// survives.
WmChords altChords() {
    return WmChords{{{false, false, "Tab"},
                     {false, true, "Tab"},
                     {false, false, "grave"},
                     {false, true, "grave"}}};
}

// A chord is Alt or Super, not both, with or without Shift, on Tab or grave. Mod1 reads as Alt,
// Mod4 as Super and Above_Tab as grave. ISO_Left_Tab and asciitilde are what Shift makes of Tab
// and grave, so they bring Shift with them even where the accelerator does not spell it. Control,
// a missing modifier, another key or an unclosed bracket gives no chord.
TEST(WmAccelerator, ReadsTheFormsTheConfigurationsUse) {
    struct Row {
        const char* accelerator;
        const char* chord;  // empty: none of ours
    } rows[] = {
        {"<Alt>Tab", "Alt+Tab"},
        {"<Mod1>Tab", "Alt+Tab"},
        {"<alt>Tab", "Alt+Tab"},
        {"<Shift><Alt>Tab", "Alt+Shift+Tab"},
        {"<Alt>ISO_Left_Tab", "Alt+Shift+Tab"},
        {"<Super>Above_Tab", "Super+grave"},
        {"<Mod4><Shift>grave", "Super+Shift+grave"},
        {"<Alt>asciitilde", "Alt+Shift+grave"},
        {"<Control><Alt>Tab", ""},
        {"<Primary><Alt>Tab", ""},
        {"<Alt><Super>Tab", ""},
        {"Tab", ""},
        {"<Alt>Escape", ""},
        {"disabled", ""},
        {"<Alt", ""},
    };
    for (const Row& r : rows) {
        auto c = WmAccelerator::chord(r.accelerator);
        EXPECT_EQ(c ? c->name() : "", r.chord) << r.accelerator;
    }
}

// The last field of a binding says whether it is reversible. When true, the same accelerator with
// Shift added counts as held too: <Alt>Tab gives both Alt+Tab and Alt+Shift+Tab. When false it
// gives Alt+Tab alone.
TEST(WmAccelerator, AReversibleBindingHoldsItsChordsWithShift) {
    const WmChords chords = altChords();
    EXPECT_EQ(WmAccelerator::bound({{"switch-windows", {"<Alt>Tab"}, true}}, chords),
              (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab"}));
    EXPECT_EQ(WmAccelerator::bound({{"/xfwm4/custom/<Alt>Tab", {"<Alt>Tab"}, false}}, chords),
              std::vector<std::string>{"Alt+Tab"});
    // Asked for Alt+Shift+Tab alone, <Alt>Tab matches through the reversible flag and not by its
    // own text.
    EXPECT_TRUE(WmAccelerator::holds("<Alt>Tab", true, WmChords{{{false, true, "Tab"}}}));
    EXPECT_FALSE(WmAccelerator::holds("<Alt>Tab", false, WmChords{{{false, true, "Tab"}}}));
}

TEST(GVariantText, ReadsAndWritesStringsAndIntegers) {
    using V = std::vector<std::string>;
    EXPECT_EQ(GVariantText::strings("['<Super>Tab', '<Alt>Tab']"), (V{"<Super>Tab", "<Alt>Tab"}));
    // An empty array carries its type, since a bare [] does not say what it would hold. It reads
    // as an empty list, which is a different result from nullopt.
    EXPECT_EQ(GVariantText::strings("@as []"), V{});
    // A lone string reads as a list of one, so keys that hold one accelerator and keys that hold
    // several go through the same reader.
    EXPECT_EQ(GVariantText::strings("'<Alt>Tab'"), V{"<Alt>Tab"});
    EXPECT_EQ(GVariantText::strings(R"(["it's", 'a\\b'])"), (V{"it's", "a\\b"}));
    // Values of another type and an unclosed array give nullopt, so a caller can tell a key that
    // is not about accelerators from one that has none.
    EXPECT_EQ(GVariantText::strings("true"), std::nullopt);
    EXPECT_EQ(GVariantText::strings("uint32 3"), std::nullopt);
    EXPECT_EQ(GVariantText::strings("['a'"), std::nullopt);
    // A quote, a backslash and an empty string have to survive writing and reading back, because
    // what is written here becomes the user's setting.
    const V odd = {"it's", "a\\b", ""};
    EXPECT_EQ(GVariantText::strings(GVariantText::array(odd)), odd);
    // gdbus prints a reply as a tuple, so a single array comes wrapped in parentheses with a
    // trailing comma.
    EXPECT_EQ(GVariantText::integers("([150994945, 268435457],)"),
              (std::vector<long long>{150994945, 268435457}));
    EXPECT_EQ(GVariantText::integers("(@ai [],)"), std::vector<long long>{});
    EXPECT_EQ(GVariantText::array(std::vector<long long>{}), "@ai []");
}

constexpr const char* kGnome = "org.gnome.desktop.wm.keybindings";

// Follows one change from reading to giving back. Only accelerators that match the chords leave a
// list: switch-applications keeps <Super>Tab, while <Alt>space and <Control><Alt>Tab are never
// touched. A key with output from dconf read was set by the user; one without is at its default,
// and the two are given back differently.
TEST(GSettingsEntry, FreesOnlyOurChordsAndGivesBackEachKeyAsItWas) {
    FakeTools fake;
    fake.answer(std::string("gsettings list-recursively ") + kGnome,
                "org.gnome.desktop.wm.keybindings activate-window-menu ['<Alt>space']\n"
                "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Mod1>Tab']\n"
                "org.gnome.desktop.wm.keybindings switch-applications-backward @as []\n"
                "org.gnome.desktop.wm.keybindings switch-group ['<Alt>Above_Tab']\n"
                "org.gnome.desktop.wm.keybindings switch-group-backward ['<Shift><Alt>Above_Tab']\n"
                "org.gnome.desktop.wm.keybindings switch-panels ['<Control><Alt>Tab']\n"
                "org.gnome.desktop.wm.keybindings switch-panels-backward @as []\n");
    // The user set switch-applications; the others are the schema's defaults.
    fake.answer("dconf read /org/gnome/desktop/wm/keybindings/switch-applications",
                "['<Super>Tab', '<Mod1>Tab']\n");
    WmTools tools = fake.tools();
    // metacity grabs Alt+Shift+Tab for switch-applications' Alt+Tab; mutter only what
    // switch-applications-backward holds, which is nothing here.
    EXPECT_EQ(
        GSettingsEntry(GSettingsEntry::metacity()).bound(altChords(), tools),
        (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab", "Alt+grave", "Alt+Shift+grave"}));
    GSettingsEntry mutter(GSettingsEntry::mutter());
    EXPECT_EQ(mutter.bound(altChords(), tools),
              (std::vector<std::string>{"Alt+Tab", "Alt+grave", "Alt+Shift+grave"}));
    fake.calls.clear();

    WmUndo undo;
    const auto done = mutter.free(altChords(), tools, undo);
    ASSERT_TRUE(done.ok) << done.what;
    // metacity keeps the old binding for an empty list, so an emptied one reads "disabled".
    EXPECT_EQ(fake.writes(),
              (std::vector<std::string>{
                  std::string("gsettings set ") + kGnome + " switch-applications ['<Super>Tab']",
                  std::string("gsettings set ") + kGnome + " switch-group ['disabled']",
                  std::string("gsettings set ") + kGnome + " switch-group-backward ['disabled']"}));
    EXPECT_EQ(undo.windowManager, "Mutter");
    // Each item is a key with its old value as text, or the word "default" where dconf had
    // nothing. Here switch-applications keeps its full old list, <Mod1>Tab spelled as the user had
    // it.
    EXPECT_EQ(undo.items, (std::vector<std::pair<std::string, std::string>>{
                              {"switch-applications", "['<Super>Tab', '<Mod1>Tab']"},
                              {"switch-group", "default"},
                              {"switch-group-backward", "default"}}));
    EXPECT_NE(done.what.find("switch-applications"), std::string::npos);

    fake.calls.clear();
    ASSERT_TRUE(mutter.giveBack(undo, tools).ok);
    // A saved value is set again, while "default" becomes a reset. Setting the default's text
    // instead would leave a value of the user's own where there was none.
    EXPECT_EQ(fake.writes(),
              (std::vector<std::string>{
                  std::string("gsettings set ") + kGnome +
                      " switch-applications ['<Super>Tab', '<Mod1>Tab']",
                  std::string("gsettings reset ") + kGnome + " switch-group",
                  std::string("gsettings reset ") + kGnome + " switch-group-backward"}));
}

// The first key is written before the second one's set exits with 1. The first must then be put
// back, here by a reset since dconf has no value for it, and the undo left empty so that there is
// nothing to give back later.
TEST(GSettingsEntry, AChangeThatFailsHalfWayIsGivenBack) {
    FakeTools fake;
    fake.answer(
        std::string("gsettings list-recursively ") + kGnome,
        "org.gnome.desktop.wm.keybindings switch-applications ['<Alt>Tab']\n"
        "org.gnome.desktop.wm.keybindings switch-applications-backward ['<Shift><Alt>Tab']\n");
    fake.answer(
        std::string("gsettings set ") + kGnome + " switch-applications-backward ['disabled']", "",
        1);
    GSettingsEntry metacity(GSettingsEntry::metacity());
    WmTools tools = fake.tools();
    WmUndo undo;
    const auto done = metacity.free(altChords(), tools, undo);
    EXPECT_FALSE(done.ok);
    EXPECT_NE(done.what.find("nothing was changed"), std::string::npos) << done.what;
    EXPECT_TRUE(undo.items.empty());
    EXPECT_EQ(fake.writes().back(),
              std::string("gsettings reset ") + kGnome + " switch-applications");
}

// The value is a plain string and not an array, so it is written back as 'disabled' without
// brackets. The backward key is already disabled and gets no write.
TEST(GSettingsEntry, MarcoKeepsOneAcceleratorPerKey) {
    FakeTools fake;
    fake.answer("gsettings list-recursively org.mate.Marco.global-keybindings",
                "org.mate.Marco.global-keybindings switch-windows '<Alt>Tab'\n"
                "org.mate.Marco.global-keybindings switch-windows-backward 'disabled'\n");
    GSettingsEntry marco(GSettingsEntry::marco());
    WmTools tools = fake.tools();
    WmUndo undo;
    ASSERT_TRUE(marco.free(altChords(), tools, undo).ok);
    EXPECT_EQ(fake.writes(),
              std::vector<std::string>{
                  "gsettings set org.mate.Marco.global-keybindings switch-windows 'disabled'"});
}

// When the list cannot be read, bound falls back to the default bindings, but free refuses:
// without the current values it could neither edit them nor keep them for giving back.
TEST(GSettingsEntry, UnreadableSettingsLeaveTheDefaultsBoundAndNothingChanged) {
    FakeTools fake;
    fake.answer(std::string("gsettings list-recursively ") + kGnome, "", 1);
    GSettingsEntry shell(GSettingsEntry::gnomeShell());
    WmTools tools = fake.tools();
    EXPECT_EQ(shell.bound(altChords(), tools), shell.boundByDefault(altChords()));
    WmUndo undo;
    EXPECT_FALSE(shell.free(altChords(), tools, undo).ok);
    EXPECT_TRUE(fake.writes().empty());
}

// With no /xfwm4/custom/ keys the defaults are what is bound, and free refuses and writes nothing.
// Once there are custom keys, the chord's own property is removed, while the <Super>Tab one and
// the default list stay. Giving back creates the property anew with its type and old action, hence
// -n -t string.
TEST(XfwmEntry, ReadsTheDefaultsWhileItHasNoKeysOfItsOwn) {
    FakeTools fake;
    const std::string list = "xfconf-query -c xfce4-keyboard-shortcuts -l -v";
    fake.answer(list,
                "/commands/custom/<Alt>F2                    xfce4-appfinder\n"
                "/xfwm4/default/<Alt>Tab                     cycle_windows_key\n"
                "/xfwm4/default/<Alt><Shift>Tab              cycle_reverse_windows_key\n");
    XfwmEntry xfwm;
    WmTools tools = fake.tools();
    EXPECT_EQ(xfwm.bound(altChords(), tools),
              (std::vector<std::string>{"Alt+Tab", "Alt+Shift+Tab"}));
    WmUndo undo;
    EXPECT_FALSE(xfwm.free(altChords(), tools, undo).ok);
    EXPECT_TRUE(fake.writes().empty());

    // Replaces the earlier answer for the same command, as if the user had since made custom
    // shortcuts.
    fake.answer(list,
                "/xfwm4/custom/<Alt>Tab                      cycle_windows_key\n"
                "/xfwm4/custom/<Super>Tab                    switch_window_key\n"
                "/xfwm4/custom/override                      true\n"
                "/xfwm4/default/<Alt>Tab                     cycle_windows_key\n");
    ASSERT_TRUE(xfwm.free(altChords(), tools, undo).ok);
    EXPECT_EQ(fake.writes(), std::vector<std::string>{"xfconf-query -c xfce4-keyboard-shortcuts "
                                                      "-p /xfwm4/custom/<Alt>Tab -r"});
    fake.calls.clear();
    ASSERT_TRUE(xfwm.giveBack(undo, tools).ok);
    EXPECT_EQ(fake.writes(),
              std::vector<std::string>{"xfconf-query -c xfce4-keyboard-shortcuts -p "
                                       "/xfwm4/custom/<Alt>Tab -n -t string -s cycle_windows_key"});
}

// Keys are Qt key codes with the modifier bits added: Alt 0x08000000, Shift 0x02000000, Ctrl
// 0x04000000, Meta 0x10000000. Alt+Tab is 0x08000000 + 0x01000001 = 0x09000001. Shift+Tab is its
// own key, Backtab, and still carries the Shift bit, giving 0x0b000002. Zero means the text is not
// a key handled here.
TEST(KwinEntry, KeysAsKglobalaccelKeepsThem) {
    struct Row {
        const char* text;
        long long key;
    } rows[] = {
        {"Alt+Tab", 0x09000001},
        {"Alt+Shift+Backtab", 0x0b000002},
        {"Alt+`", 0x08000060},
        {"Alt+~", 0x0800007e},
        {"Meta+Tab", 0x11000001},
        {"Ctrl+Alt+Tab", 0x0d000001},
        {"Alt+F4", 0},
        {"Hyper+Tab", 0},
    };
    for (const Row& r : rows) EXPECT_EQ(KwinEntry::keyOfText(r.text), r.key) << r.text;
    // Alt+Shift+grave has to be found as Alt+~ too, 0x0800007e, which has the shifted character
    // and no Shift bit. Keys with Meta or Ctrl must stay out, or freeing would take shortcuts that
    // are not ours.
    const auto mine = KwinEntry::keysOf(altChords());
    for (long long k : {0x09000001LL, 0x0b000002LL, 0x08000060LL, 0x0800007eLL})
        EXPECT_NE(std::find(mine.begin(), mine.end(), k), mine.end()) << std::hex << k;
    for (long long k : {0x11000001LL, 0x0d000001LL})
        EXPECT_EQ(std::find(mine.begin(), mine.end(), k), mine.end()) << std::hex << k;
}

// Ends in a dot so that a method name and its arguments can follow directly.
const std::string kShortcut =
    "gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel --method "
    "org.kde.KGlobalAccel.";

// In decimal, 150994945 is 0x09000001, Alt+Tab, and 285212673 is 0x11000001, Meta+Tab. Freeing
// sends the list without the first; giving back sends the whole old list in its old order.
TEST(KwinEntry, FreesThroughKglobalaccelKeepingOtherShortcuts) {
    FakeTools fake;
    // Walk Through Windows has Alt+Tab and Meta+Tab; every other action has nothing.
    fake.otherwise.out = "(@ai [],)\n";
    fake.answer(
        kShortcut + "shortcut ['kwin', 'Walk Through Windows', 'KWin', 'Walk Through Windows']",
        "([150994945, 285212673],)\n");
    KwinEntry kwin;
    WmTools tools = fake.tools();
    WmUndo undo;
    const auto done = kwin.free(altChords(), tools, undo);
    ASSERT_TRUE(done.ok) << done.what;
    EXPECT_EQ(fake.writes(),
              std::vector<std::string>{
                  kShortcut + "setForeignShortcut ['kwin', 'Walk Through Windows', 'KWin', 'Walk "
                              "Through Windows'] [285212673]"});
    EXPECT_EQ(done.what, "kglobalaccel kwin 'Walk Through Windows': Alt+Tab Meta+Tab → Meta+Tab");
    fake.calls.clear();
    ASSERT_TRUE(kwin.giveBack(undo, tools).ok);
    EXPECT_EQ(fake.writes(),
              std::vector<std::string>{
                  kShortcut + "setForeignShortcut ['kwin', 'Walk Through Windows', 'KWin', 'Walk "
                              "Through Windows'] [150994945, 285212673]"});
}

// Both D-Bus queries fail, so the bindings come from kglobalshortcutsrc, whose values read
// current,default,name with tabs between several current keys. The first gives Alt+Tab beside
// Meta+Tab. The second is "none" now, so its default Alt+Shift+Backtab does not count as bound.
// Reading works this way, but free still needs the service and fails.
TEST(KwinEntry, WithoutKglobalaccelReadsTheFileAndChangesNothing) {
    FakeTools fake;
    for (const char* action : {"Walk Through Windows", "Walk Through Windows (Reverse)"})
        fake.answer(kShortcut + "shortcut ['kwin', '" + action + "', 'KWin', '" + action + "']", "",
                    1);
    fake.answer(
        "kreadconfig5 --file /home/u/.config/kglobalshortcutsrc --group kwin --key Walk Through "
        "Windows",
        "Meta+Tab\tAlt+Tab,Alt+Tab,Walk Through Windows\n");
    fake.answer(
        "kreadconfig5 --file /home/u/.config/kglobalshortcutsrc --group kwin --key Walk Through "
        "Windows (Reverse)",
        "none,Alt+Shift+Backtab,Walk Through Windows (Reverse)\n");
    KwinEntry kwin;
    WmTools tools = fake.tools();
    EXPECT_EQ(kwin.bound(altChords(), tools), std::vector<std::string>{"Alt+Tab"});
    WmUndo undo;
    const auto done = kwin.free(altChords(), tools, undo);
    EXPECT_FALSE(done.ok);
    EXPECT_NE(done.what.find("kglobalaccel"), std::string::npos);
    // The kreadconfig5 reads show up among the writes, so this looks for the changing call instead
    // of expecting an empty list.
    for (const auto& w : fake.writes()) EXPECT_EQ(w.find("setForeignShortcut"), std::string::npos);
}

}  // namespace
}  // namespace pennik
