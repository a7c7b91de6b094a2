// How each window manager's configuration is read and edited, without a server: what
// a text binds, that a free's edit leaves nothing bound, and that the edits undo to the
// very bytes they started from.
#include <gtest/gtest.h>

#include <functional>

#include "platform/KeySource.h"
#include "platform/x11/wm/AwesomeEntry.h"
#include "platform/x11/wm/FluxboxEntry.h"
#include "platform/x11/wm/HerbstluftwmEntry.h"
#include "platform/x11/wm/I3Entry.h"
#include "platform/x11/wm/IcewmEntry.h"
#include "platform/x11/wm/JwmEntry.h"
#include "platform/x11/wm/OpenboxEntry.h"

namespace pennik {
namespace {

using Names = std::vector<std::string>;
const std::vector<std::int64_t> kTriggers{48, 50};

struct Format {
    std::string name;
    std::function<Names(std::string_view, const WmChords&)> bound;
    std::function<std::vector<WmEdit>(std::string&, const WmChords&)> unbind;
};

struct Case {
    std::string format;
    std::uint64_t hold;
    std::string text;
    Names bound;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> all{
        {"openbox", OpenboxEntry::boundIn, OpenboxEntry::unbind},
        {"jwm", JwmEntry::boundIn, JwmEntry::unbind},
        {"fluxbox", FluxboxEntry::boundIn, FluxboxEntry::unbind},
        {"i3", I3Entry::boundIn, I3Entry::unbind},
        {"awesome", AwesomeEntry::boundIn, AwesomeEntry::unbind},
    };
    return all;
}

const Format& format(const std::string& name) {
    for (const Format& f : formats())
        if (f.name == name) return f;
    throw std::runtime_error("no format " + name);
}

TEST(WmConfiguration, WhatEachTextBindsAndThatAFreeUnbindsItAndUndoesExactly) {
    const std::vector<Case> cases{
        // Modifiers in any order; a binding inside a comment, a key chain that starts
        // elsewhere and Control+Alt+Tab are not ours.
        {"openbox",
         kFlagCommand,
         "<keyboard>\n<keybind key=\"A-Tab\"><action name=\"NextWindow\"/></keybind>\n"
         "<!-- <keybind key=\"A-grave\"/> -->\n<keybind key=\"S-A-Tab\">\n  <action "
         "name=\"PreviousWindow\"><!-- back -- wards --></action>\n</keybind>\n"
         "<keybind key=\"C-a A-grave\"><action name=\"X\"/></keybind>\n"
         "<keybind key=\"C-A-Tab\"/>\n</keyboard>\n",
         {"Alt+Tab", "Alt+Shift+Tab"}},
        {"openbox",
         kFlagAlternate,
         "<keybind key=\"W-Tab\"/><keybind key=\"A-Tab\"/>",
         {"Super+Tab"}},
        {"jwm",
         kFlagCommand,
         "<Key mask=\"A\" key=\"Tab\">nextstacked</Key>\n<Key mask=\"AS\" "
         "key=\"Tab\">prevstacked</Key>\n<Key mask=\"AC\" key=\"Tab\">x</Key>\n"
         "<Key key=\"Tab\">y</Key>\n",
         {"Alt+Tab", "Alt+Shift+Tab"}},
        {"jwm", kFlagAlternate, "<Key mask=\"4\" key=\"grave\">z</Key>", {"Super+grave"}},
        // Mouse bindings, comments and a one-letter key that reads like a modifier.
        {"fluxbox",
         kFlagCommand,
         "OnDesktop Mouse1 :HideMenus\n# Mod1 grave :Nothing\nMod1 Tab :NextWindow {groups}\n"
         "  Mod1 Shift Tab :PrevWindow\nControl Mod1 Tab :X\nMod1 c Tab :Y\nMod4 Tab :NextTab\n",
         {"Alt+Tab", "Alt+Shift+Tab"}},
        {"fluxbox",
         kFlagAlternate,
         "Mod4 Tab :NextTab\nMod4 Shift Tab :PrevTab\n",
         {"Super+Tab", "Super+Shift+Tab"}},
        // Variables filled in, options skipped; a mode's bindings are not grabbed.
        {"i3",
         kFlagCommand,
         "set $mod Mod1\nbindsym $mod+Tab focus right\nbindsym --release Mod1+Shift+Tab focus "
         "left\nmode \"resize\" {\n  bindsym $mod+grave mode \"default\"\n}\n"
         "# bindsym Mod1+grave nop\nbindcode 49 nop\n",
         {"Alt+Tab", "Alt+Shift+Tab"}},
        {"i3",
         kFlagAlternate,
         "set $mod Mod4\nbindsym $mod+Tab workspace back_and_forth\n",
         {"Super+Tab"}},
        // The modifier through a variable, strings and comments skipped, a call over lines.
        {"awesome",
         kFlagAlternate,
         "local modkey = \"Mod4\"\n-- awful.key({ modkey }, \"grave\", f)\n"
         "local s = \"awful.key({ modkey }, 'grave')\"\n--[[ awful.key({ modkey }, \"grave\") ]]\n"
         "globalkeys = gears.table.join(\n  awful.key({ modkey,           }, \"Tab\",\n"
         "    function () f(\")\") end,\n    {description = \"go back\", group = \"client\"}),\n"
         "  awful.key({ modkey, \"Shift\" }, \"Tab\", g),\n"
         "  awful.key({ modkey, \"Control\" }, \"Tab\", h)\n)\n",
         {"Super+Tab", "Super+Shift+Tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + ": " + c.text);
        const Format& f = format(c.format);
        const WmChords chords = WmChords::from(c.hold, kTriggers);
        EXPECT_EQ(f.bound(c.text, chords), c.bound);

        std::string text = c.text;
        const auto edits = f.unbind(text, chords);
        EXPECT_EQ(edits.size(), c.bound.size());
        EXPECT_TRUE(f.bound(text, chords).empty()) << text;
        // Each edit found where it is and undone on its own gives back the bytes.
        for (const WmEdit& e : edits) {
            const auto at = text.find(e.after);
            ASSERT_NE(at, std::string::npos) << e.after;
            text.replace(at, e.after.size(), e.before);
        }
        EXPECT_EQ(text, c.text);
    }
}

TEST(WmConfiguration, IcewmSwitchKeysAreItsDefaultsAsTheFilesOverrideThem) {
    const WmChords alt = WmChords::from(kFlagCommand, kTriggers);
    EXPECT_EQ(IcewmEntry::boundIn(IcewmEntry::switchKeys({}), alt),
              (Names{"Alt+Tab", "Alt+Shift+Tab", "Alt+grave"}));
    // The system's file comments everything out; the user's moves one to Super and
    // keeps another beside a key of its own (and ends without a newline).
    const std::string system = "# KeySysSwitchNext=\"Alt+Tab\"\n";
    const std::string user =
        "KeySysSwitchNext=\"Super+Tab\"\nKeySysSwitchClass = \"Alt+grave Ctrl+F1\"\nTheme=\"x\"";
    const auto keys = IcewmEntry::switchKeys({system, user});
    EXPECT_EQ(IcewmEntry::boundIn(keys, alt), (Names{"Alt+Shift+Tab", "Alt+grave"}));

    std::string text = user;
    const auto edits = IcewmEntry::unbind(text, keys, alt);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(IcewmEntry::boundIn(IcewmEntry::switchKeys({system, text}), alt).empty()) << text;
    EXPECT_NE(text.find("KeySysSwitchClass=\"Ctrl+F1\""), std::string::npos) << text;
    EXPECT_EQ(text.find("KeySysSwitchNext", 1), std::string::npos) << text;  // not ours to touch
    text.replace(text.find(edits[0].after), edits[0].after.size(), "");
    EXPECT_EQ(text, user);
}

TEST(WmConfiguration, HerbstluftwmAutostartLinesAreFoundThroughItsVariables) {
    const std::string script =
        "#!/usr/bin/env bash\nhc() { herbstclient \"$@\" ;}\nMod=Mod4\n"
        "hc keybind $Mod-Tab         cycle_all +1\nhc keybind ${Mod}-Shift-Tab cycle_all -1\n"
        "hc keybind Mod1-Tab cycle\n# hc keybind $Mod-grave x\n";
    std::string text = script;
    const auto edits =
        HerbstluftwmEntry::unbindInScript(text, WmChords::from(kFlagAlternate, kTriggers));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].before, "hc keybind $Mod-Tab         cycle_all +1");
    EXPECT_EQ(edits[1].before, "hc keybind ${Mod}-Shift-Tab cycle_all -1");
    EXPECT_NE(text.find("\nhc keybind Mod1-Tab cycle\n"), std::string::npos);
    for (const WmEdit& e : edits) text.replace(text.find(e.after), e.after.size(), e.before);
    EXPECT_EQ(text, script);
}

}  // namespace
}  // namespace pennik
