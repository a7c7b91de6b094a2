/*
 * Checks the notice that tells a user how to bind the chord in a Wayland compositor. Environment
 * variables are sorted into a compositor, the compositor and the choice of modifier give one line
 * of text, and a stored record decides whether that line is still due. The first two steps are
 * static calls on plain values, so tables of cases drive them with no compositor running. The last
 * goes through a SimDefaults store that outlives the notice object, which stands in for a later
 * start of the program.
 */
#include "app/BindingNotice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimDefaults.h"

namespace pennik {
namespace {

using Compositor = BindingNotice::Compositor;

TEST(BindingNotice, TellsTheCompositorFromItsVariables) {
    struct Case {
        BindingNotice::Environment env;
        Compositor is;
    };
    // One filled variable can be enough: a bare 4242 in the fourth place gives labwc, a socket
    // path in the fifth gives niri. A desktop name may carry a part after a colon, as
    // labwc:wlroots does.
    const std::vector<Case> cases{
        {{"sway", "", "", "", ""}, Compositor::sway},
        {{"", "/run/user/1000/sway-ipc.1000.42.sock", "", "", ""}, Compositor::sway},
        {{"Hyprland", "", "", "", ""}, Compositor::hyprland},
        {{"", "", "abc_123", "", ""}, Compositor::hyprland},
        // Hyprland's own variable beats a SWAYSOCK left over from a sway it was started in.
        {{"sway", "/tmp/sway.sock", "abc_123", "", ""}, Compositor::hyprland},
        {{"labwc:wlroots", "", "", "", ""}, Compositor::labwc},
        {{"", "", "", "4242", ""}, Compositor::labwc},
        {{"river", "", "", "", ""}, Compositor::river},
        {{"Wayfire", "", "", "", ""}, Compositor::wayfire},
        {{"niri", "", "", "", ""}, Compositor::niri},
        {{"", "", "", "", "/run/user/1000/niri.sock"}, Compositor::niri},
        {{"GNOME", "", "", "", ""}, Compositor::unknown},
        {{"swayfx-ish", "", "", "", ""}, Compositor::unknown},  // whole names only
        {{"", "", "", "", ""}, Compositor::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.currentDesktop + "|" + c.env.swaySock + "|" + c.env.hyprlandSignature);
        EXPECT_EQ(BindingNotice::compositorOf(c.env), c.is);
    }
}

TEST(BindingNotice, NamesTheBindingInTheCompositorsOwnWords) {
    struct Case {
        Compositor compositor;
        bool super;
        std::vector<std::string> says;
    };
    // Each row lists parts that must occur, not the whole line. The flag swaps the modifier in the
    // compositor's own spelling: Mod1 becomes Mod4 for sway, A- becomes W- for labwc.
    const std::vector<Case> cases{
        {Compositor::sway,
         false,
         {"`bindsym Mod1+Tab exec pennik --open`",
          "`bindsym Mod1+Shift+Tab exec pennik --open-backward`", "swaymsg reload"}},
        {Compositor::sway, true, {"`bindsym Mod4+Tab exec pennik --open`"}},
        {Compositor::hyprland,
         false,
         {"`bind = ALT, Tab, exec, pennik --open`",
          "`bind = ALT SHIFT, Tab, exec, pennik --open-backward`"}},
        {Compositor::labwc,
         false,
         {R"(`<keybind key="A-Tab"><action name="Execute" command="pennik --open"/></keybind>`)",
          R"(key="A-S-Tab")"}},
        {Compositor::labwc, true, {R"(key="W-Tab")"}},
        {Compositor::river, false, {"`riverctl map normal Alt Tab spawn 'pennik --open'`"}},
        {Compositor::wayfire, false, {"`binding_pennik = <alt> KEY_TAB`"}},
        {Compositor::niri, false, {R"(`Alt+Tab { spawn "pennik" "--open"; }`)"}},
        {Compositor::unknown, true, {"bind Super+Tab", "`pennik --open`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.compositor));
        const std::string line = BindingNotice::line(c.compositor, c.super, "pennik");
        for (const auto& part : c.says) EXPECT_NE(line.find(part), std::string::npos) << line;
        // The notice has to stay one line for every compositor, the quoted XML for labwc included.
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // A program not on the PATH is named by its path.
    EXPECT_NE(BindingNotice::line(Compositor::sway, false, "/opt/p/pennik")
                  .find("exec /opt/p/pennik --open`"),
              std::string::npos);
}

TEST(BindingNotice, IsDueUntilTheFirstRequestIsRecorded) {
    SimDefaults defaults;
    {
        BindingNotice first(defaults);
        EXPECT_TRUE(first.due());
        first.requestCame();
        EXPECT_FALSE(first.due());
        // A repeated request must leave the record as it is; the stored value is compared after
        // this second call.
        first.requestCame();
    }
    EXPECT_EQ(defaults.stored(BindingNotice::kSeenKey), Value(true));
    // A fresh object over the same store, so the answer can only come from the record.
    EXPECT_FALSE(BindingNotice(defaults).due());  // the next start says nothing

    // A record that is not a plain true does not silence it.
    SimDefaults planted{{BindingNotice::kSeenKey, Value(std::string("no"))}};
    EXPECT_TRUE(BindingNotice(planted).due());
}

}  // namespace
}  // namespace pennik
