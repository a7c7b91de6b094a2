#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pennik {

// Which desktop a start runs on, from its options, its environment and, on a Wayland
// session, what the compositor offers; or the one line that ends the start. Decided
// before any toolkit starts, so a compositor that cannot host the program costs nothing.
struct DesktopChoice {
    enum class Desktop { none, simulated, x11, wayland };

    struct Options {
        bool simulated = false;  // --simulated
        bool x11 = false;        // --x11
    };
    // Unset variables are empty.
    struct Environment {
        std::string waylandDisplay;  // $WAYLAND_DISPLAY
        std::string display;         // $DISPLAY
        std::string currentDesktop;  // $XDG_CURRENT_DESKTOP, for naming the compositor
    };
    // What the compositor said when asked: reached or not (then why), and the interfaces
    // of its globals.
    struct Offer {
        bool reached = false;
        std::string error;
        std::vector<std::string> globals;
    };
    using Ask = std::function<Offer(const std::string& waylandDisplay)>;

    // The globals the Wayland desktop cannot do without, and what each gives.
    static constexpr const char* kToplevels = "zwlr_foreign_toplevel_manager_v1";
    static constexpr const char* kLayerShell = "zwlr_layer_shell_v1";

    Desktop desktop = Desktop::none;
    // The single-instance channel's name for the desktop: its display.
    std::string session;
    // Desktop::none: the line to print after "pennik: ", and the exit status.
    std::string message;
    int status = 0;

    // The session a start belongs to, without asking the compositor: all a start that only
    // sends a request needs.
    static std::string sessionFor(const Options& options, const Environment& env);
    // `ask` is called only when the choice depends on the compositor.
    static DesktopChoice choose(const Options& options, const Environment& env, const Ask& ask);
    // What the compositor lacks of the two globals, in words ("no zwlr_layer_shell_v1 (the
    // panel)"); empty when it has both.
    static std::string missing(const Offer& offer);
    // The line for a Wayland desktop that could not be made after all (`why`: the
    // session's own words): with the way to the X11 desktop when there is one.
    static std::string waylandFailed(const std::string& why, const Environment& env);
};

}  // namespace pennik
