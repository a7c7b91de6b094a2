/*
 * Turns options, display variables and the compositor's answer into either a desktop with its
 * session name or a message with an exit status. choose() goes through explicit options, then
 * Wayland, then X11, and the first that applies settles it. A Wayland display that cannot host the
 * program ends the start; X11 is then at most suggested in the message, not started in its place.
 * runs() and ends() build the two kinds of result.
 */
#include "app/DesktopChoice.h"

#include <algorithm>

namespace pennik {
namespace {

constexpr const char* kNoDisplay =
    "no X display: set DISPLAY, or try --simulated for the demonstration desktop";

bool offers(const DesktopChoice::Offer& offer, const char* name) {
    return std::find(offer.globals.begin(), offer.globals.end(), name) != offer.globals.end();
}

// The variable is anyone's text: only what prints plainly is shown.
std::string plain(const std::string& text) {
    // Cutting comes before filtering, so at most 40 bytes are looked at; control characters and
    // bytes outside ASCII are dropped.
    std::string out;
    for (char c : text.substr(0, 40))
        if (c >= 0x20 && c < 0x7f) out += c;
    return out;
}

std::string x11Way(const DesktopChoice::Environment& env) {
    if (env.display.empty())
        return "; `pennik --x11` would run the X11 desktop (for X11 windows only, under "
               "XWayland), but DISPLAY is not set";
    return "; `pennik --x11` runs the X11 desktop instead, for X11 windows only (under "
           "XWayland, DISPLAY=" +
           plain(env.display) + ")";
}

DesktopChoice ends(std::string message, int status = 1) {
    DesktopChoice c;
    c.message = std::move(message);
    c.status = status;
    return c;
}

DesktopChoice runs(DesktopChoice::Desktop desktop, std::string session) {
    DesktopChoice c;
    c.desktop = desktop;
    c.session = std::move(session);
    return c;
}

}  // namespace

std::string DesktopChoice::sessionFor(const Options& options, const Environment& env) {
    // Follows the precedence of choose(), so a start that only sends a request names the same
    // session as the copy that runs.
    if (options.simulated) return "simulated";
    if (!options.x11 && !env.waylandDisplay.empty()) return env.waylandDisplay;
    return env.display;
}

std::string DesktopChoice::missing(const Offer& offer) {
    std::string lacks;
    if (!offers(offer, kToplevels)) lacks = std::string("no ") + kToplevels + " (the window list)";
    if (!offers(offer, kLayerShell))
        lacks += (lacks.empty() ? "no " : " and no ") + std::string(kLayerShell) + " (the panel)";
    return lacks;
}

DesktopChoice DesktopChoice::choose(const Options& options, const Environment& env,
                                    const Ask& ask) {
    // Checked first, since the next test would let --simulated win unnoticed.
    if (options.simulated && options.x11)
        return ends("--simulated and --x11 each choose a desktop: give one of them", 2);
    if (options.simulated) return runs(Desktop::simulated, sessionFor(options, env));
    if (options.x11) {
        if (env.display.empty())
            return ends(
                "no X display: --x11 runs on the X display in $DISPLAY (XWayland's, under a "
                "Wayland compositor), and DISPLAY is not set");
        return runs(Desktop::x11, env.display);
    }
    if (!env.waylandDisplay.empty()) {
        const Offer offer = ask(env.waylandDisplay);
        const std::string where = "WAYLAND_DISPLAY=" + plain(env.waylandDisplay);
        if (!offer.reached) {
            std::string line = "the Wayland compositor (" + where + ") cannot be reached";
            if (!offer.error.empty()) line += ": " + offer.error;
            return ends(line + (env.display.empty() ? "" : x11Way(env)));
        }
        const std::string lacks = missing(offer);
        if (!lacks.empty()) {
            // With "sway" and "wayland-1" the brackets read "sway, WAYLAND_DISPLAY=wayland-1";
            // without a desktop name only the variable is given.
            const std::string name = plain(env.currentDesktop);
            return ends("the compositor (" + (name.empty() ? where : name + ", " + where) +
                        ") offers " + lacks + ", which the Wayland desktop needs" + x11Way(env));
        }
        return runs(Desktop::wayland, env.waylandDisplay);
    }
    if (env.display.empty()) return ends(kNoDisplay);
    return runs(Desktop::x11, env.display);
}

std::string DesktopChoice::waylandFailed(const std::string& why, const Environment& env) {
    // Without DISPLAY the hint is left out here, unlike in the message for missing globals, which
    // says that DISPLAY is not set.
    return why + (env.display.empty() ? "" : x11Way(env));
}

}  // namespace pennik
