/*
 * Checks how a start picks its desktop from the options, the environment and a callback that asks
 * the compositor what it offers. Each row gives the expected desktop, session, exit status and
 * parts of the message, and the loop records the callback's calls so that a needless or repeated
 * question fails the row. Rows that end with a desktop are also put to sessionFor, which takes no
 * callback and must name the same session. The last test covers the message for a Wayland session
 * that fails.
 */
#include "app/DesktopChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pennik {
namespace {

using Desktop = DesktopChoice::Desktop;
using Offer = DesktopChoice::Offer;

// An offer holds whether the compositor was reached, the error if it was not, and the interfaces
// it lists. This one has both zwlr_layer_shell_v1 and zwlr_foreign_toplevel_manager_v1; the next
// three lack one or both, and each lack has its own wording in the message.
const Offer kWlroots{true,
                     "",
                     {"wl_compositor", "zwlr_layer_shell_v1", "wl_seat",
                      "zwlr_foreign_toplevel_manager_v1", "wl_output"}};
const Offer kGnome{true, "", {"wl_compositor", "wl_seat", "xdg_wm_base", "wl_output"}};
const Offer kNoPanel{true, "", {"wl_compositor", "zwlr_foreign_toplevel_manager_v1"}};
const Offer kNoList{true, "", {"wl_compositor", "zwlr_layer_shell_v1"}};
const Offer kGone{false, "No such file or directory", {}};

TEST(DesktopChoice, ByOptionsEnvironmentAndWhatTheCompositorOffers) {
    struct Case {
        const char* what;
        DesktopChoice::Options options;
        DesktopChoice::Environment env;
        std::optional<Offer> offer;  // nothing: the compositor must not be asked
        Desktop desktop;
        std::string session;
        std::vector<std::string> says;  // Desktop::none: parts of the line
        // Rows that end with a desktop leave this at 0. A start that finds no usable desktop gives
        // 1, and options that contradict each other give 2.
        int status = 0;
    };
    // The environment reads Wayland display, X display, desktop name. Options come first:
    // --simulated needs no display, and --x11 wins over a set WAYLAND_DISPLAY. Without options a
    // set WAYLAND_DISPLAY decides, so with wayland-9 gone and :0 present the result is still none,
    // with a hint at --x11 rather than a silent switch to X11.
    const std::vector<Case> cases{
        {"wlroots compositor",
         {},
         {"wayland-1", ":0", "sway"},
         kWlroots,
         Desktop::wayland,
         "wayland-1",
         {}},
        {"wlroots, no XWayland",
         {},
         {"wayland-1", "", ""},
         kWlroots,
         Desktop::wayland,
         "wayland-1",
         {}},
        {"GNOME lacks both",
         {},
         {"wayland-0", ":0", "GNOME"},
         kGnome,
         Desktop::none,
         "",
         {"the compositor (GNOME, WAYLAND_DISPLAY=wayland-0) offers no "
          "zwlr_foreign_toplevel_manager_v1 (the window list) and no zwlr_layer_shell_v1 (the "
          "panel)",
          "`pennik --x11` runs the X11 desktop instead, for X11 windows only (under XWayland"},
         1},
        {"no layer shell",
         {},
         {"wayland-0", ":0", "KDE"},
         kNoPanel,
         Desktop::none,
         "",
         {"(KDE, WAYLAND_DISPLAY=wayland-0) offers no zwlr_layer_shell_v1 (the panel),", "--x11"},
         1},
        {"no toplevel list, no name",
         {},
         {"wayland-0", "", ""},
         kNoList,
         Desktop::none,
         "",
         {"(WAYLAND_DISPLAY=wayland-0) offers no zwlr_foreign_toplevel_manager_v1 (the window "
          "list),",
          "but DISPLAY is not set"},
         1},
        {"compositor gone, X display there",
         {},
         {"wayland-9", ":0", ""},
         kGone,
         Desktop::none,
         "",
         {"the Wayland compositor (WAYLAND_DISPLAY=wayland-9) cannot be reached: No such file",
          "--x11"},
         1},
        {"compositor gone, nothing else",
         {},
         {"wayland-9", "", ""},
         kGone,
         Desktop::none,
         "",
         {"cannot be reached: No such file or directory"},
         1},
        {"--x11 under Wayland",
         {.x11 = true},
         {"wayland-0", ":0", "GNOME"},
         std::nullopt,
         Desktop::x11,
         ":0",
         {}},
        {"--x11 without XWayland",
         {.x11 = true},
         {"wayland-0", "", ""},
         std::nullopt,
         Desktop::none,
         "",
         {"no X display: --x11", "DISPLAY is not set"},
         1},
        {"X11 session", {}, {"", ":3", ""}, std::nullopt, Desktop::x11, ":3", {}},
        {"no display at all",
         {},
         {"", "", ""},
         std::nullopt,
         Desktop::none,
         "",
         {"no X display: set DISPLAY, or try --simulated for the demonstration desktop"},
         1},
        {"simulated anywhere",
         {.simulated = true},
         {"wayland-0", ":0", ""},
         std::nullopt,
         Desktop::simulated,
         "simulated",
         {}},
        {"simulated without a display",
         {.simulated = true},
         {},
         std::nullopt,
         Desktop::simulated,
         "simulated",
         {}},
        {"two desktops asked for",
         {.simulated = true, .x11 = true},
         {"", ":0", ""},
         std::nullopt,
         Desktop::none,
         "",
         {"--simulated and --x11"},
         2},
        // What a variable holds is printed plainly or not at all.
        {"escapes in the names",
         {},
         {"wayland-0", "", "\x1b]0;x\x07GNOME"},
         kGnome,
         Desktop::none,
         "",
         {"(]0;xGNOME, WAYLAND_DISPLAY=wayland-0)"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        const auto choice = DesktopChoice::choose(c.options, c.env, [&](const std::string& d) {
            asked.push_back(d);
            // A row without an offer still gets an empty one, so that choose can return; the
            // unwanted call itself is caught by the comparison of asked below.
            return c.offer.value_or(Offer{});
        });
        // Whole lists are compared, so the compositor must be asked exactly once, under the name
        // in WAYLAND_DISPLAY, or not at all.
        EXPECT_EQ(asked, c.offer ? std::vector<std::string>{c.env.waylandDisplay}
                                 : std::vector<std::string>{});
        EXPECT_EQ(choice.desktop, c.desktop);
        EXPECT_EQ(choice.session, c.session);
        EXPECT_EQ(choice.status, c.status);
        if (c.desktop != Desktop::none) {
            EXPECT_EQ(choice.message, "");
        }
        for (const auto& part : c.says)
            EXPECT_NE(choice.message.find(part), std::string::npos) << choice.message;
        // Only printable ASCII may reach the message. In the row with escapes the bytes 0x1b and
        // 0x07 are dropped and the rest stays, which leaves ]0;xGNOME. Bytes from 0x80 up fail
        // whether char is signed (below 0x20) or unsigned (above 0x7e).
        for (char ch : choice.message) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << choice.message;
        // A start that only asks reaches the same copy without asking the compositor.
        if (c.desktop != Desktop::none) {
            EXPECT_EQ(DesktopChoice::sessionFor(c.options, c.env), c.session);
        }
    }
}

TEST(DesktopChoice, AFailedWaylandSessionPointsToX11OnlyWhenThereIsAnXDisplay) {
    // Compared for equality, not searched: with no X display nothing may be added to the reason.
    EXPECT_EQ(DesktopChoice::waylandFailed("the compositor went", {"wayland-0", "", ""}),
              "the compositor went");
    EXPECT_NE(DesktopChoice::waylandFailed("the compositor went", {"wayland-0", ":1", ""})
                  .find("`pennik --x11` runs the X11 desktop instead"),
              std::string::npos);
}

}  // namespace
}  // namespace pennik
