/*
 * Recognises the running compositor from environment values, words the key bindings its user has
 * to add, and remembers whether a request has ever come through one. compositorOf() gives the
 * value that line() turns into text, and due() says whether that text is still wanted.
 * requestCame() ends it in two places: came_ for this run and the settings key for later ones.
 */
#include "app/BindingNotice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pennik {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// $XDG_CURRENT_DESKTOP is a list ("labwc:wlroots"): any of its names counts.
bool names(const std::string& list, std::string_view name) {
    // Only the list's entries are lowered, so the caller passes `name` in lower case. Entries must
    // match whole: "Hyprland:wlroots" is compared as "hyprland", then as "wlroots".
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // Without a colon left, substr(0, npos) takes the whole rest, so the last entry is
        // compared before the loop ends.
        if (lower(rest.substr(0, colon)) == name) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

BindingNotice::Compositor BindingNotice::compositorOf(const Environment& env) {
    // A compositor's own variable first: a nested or renamed session keeps it.
    if (!env.hyprlandSignature.empty()) return Compositor::hyprland;
    if (!env.swaySock.empty()) return Compositor::sway;
    if (!env.labwcPid.empty()) return Compositor::labwc;
    if (!env.niriSocket.empty()) return Compositor::niri;
    // River and Wayfire have no variable in Environment, so only the list reveals them. The order
    // of these checks decides, not that of the list: "niri:sway" gives sway.
    const auto& d = env.currentDesktop;
    if (names(d, "sway")) return Compositor::sway;
    if (names(d, "hyprland")) return Compositor::hyprland;
    if (names(d, "labwc")) return Compositor::labwc;
    if (names(d, "river")) return Compositor::river;
    if (names(d, "wayfire")) return Compositor::wayfire;
    if (names(d, "niri")) return Compositor::niri;
    return Compositor::unknown;
}

std::string BindingNotice::line(Compositor compositor, bool superHold, const std::string& program) {
    const std::string open = program + " --open";
    const std::string back = program + " --open-backward";
    const std::string lead =
        "no request to open the list has come yet: the compositor's key binding sends it; ";
    switch (compositor) {
        case Compositor::sway: {
            // Sway uses the X11 modifier names, Mod1 for Alt and Mod4 for Super.
            const std::string mod = superHold ? "Mod4" : "Mod1";
            return lead + "add to ~/.config/sway/config `bindsym " + mod + "+Tab exec " + open +
                   "` and `bindsym " + mod + "+Shift+Tab exec " + back +
                   "`, then run `swaymsg reload`";
        }
        case Compositor::hyprland: {
            const std::string mod = superHold ? "SUPER" : "ALT";
            return lead + "add to ~/.config/hypr/hyprland.conf `bind = " + mod + ", Tab, exec, " +
                   open + "` and `bind = " + mod + " SHIFT, Tab, exec, " + back + "`";
        }
        case Compositor::labwc: {
            const std::string mod = superHold ? "W" : "A";
            return lead + "add to the <keyboard> of ~/.config/labwc/rc.xml `<keybind key=\"" + mod +
                   "-Tab\"><action name=\"Execute\" command=\"" + open +
                   "\"/></keybind>` and `<keybind key=\"" + mod +
                   "-S-Tab\"><action name=\"Execute\" command=\"" + back +
                   "\"/></keybind>`, then run `labwc --reconfigure`";
        }
        case Compositor::river: {
            const std::string mod = superHold ? "Super" : "Alt";
            return lead + "add to ~/.config/river/init `riverctl map normal " + mod +
                   " Tab spawn '" + open + "'` and `riverctl map normal " + mod +
                   "+Shift Tab spawn '" + back + "'`";
        }
        case Compositor::wayfire: {
            // Wayfire pairs a binding_ entry with the command_ entry of the same suffix, so the
            // names in each pair must stay alike.
            const std::string mod = superHold ? "<super>" : "<alt>";
            return lead +
                   "add to the [command] section of ~/.config/wayfire.ini `binding_pennik = " +
                   mod + " KEY_TAB`, `command_pennik = " + open +
                   "`, `binding_pennik_back = " + mod +
                   " <shift> KEY_TAB` and `command_pennik_back = " + back + "`";
        }
        case Compositor::niri: {
            // niri's spawn takes the program and each argument as separate strings, so `open` and
            // `back` cannot be used here.
            const std::string mod = superHold ? "Super" : "Alt";
            return lead + "add to the binds of ~/.config/niri/config.kdl `" + mod +
                   "+Tab { spawn \"" + program + "\" \"--open\"; }` and `" + mod +
                   "+Shift+Tab { spawn \"" + program + "\" \"--open-backward\"; }`";
        }
        case Compositor::unknown:
            break;
    }
    // Reached only for unknown, since each named compositor returns above: the bindings are
    // described without any syntax.
    const std::string mod = superHold ? "Super" : "Alt";
    return lead + "bind " + mod + "+Tab in the compositor's configuration to run `" + open +
           "` and " + mod + "+Shift+Tab to run `" + back + "`";
}

bool BindingNotice::due() const {
    return !came_ && !defaults_.boolForKey(kSeenKey);
}

void BindingNotice::requestCame() {
    // Later requests in the same run stop here without touching the settings. On the next launch
    // came_ starts false, but the stored key keeps due() false.
    if (came_) return;
    came_ = true;
    if (!defaults_.boolForKey(kSeenKey)) defaults_.set(kSeenKey, Value(true));
}

}  // namespace pennik
