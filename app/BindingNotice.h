#pragma once

#include <string>

#include "platform/Defaults.h"

namespace pennik {

// On a Wayland compositor the list opens through a key binding in the compositor's own
// configuration that runs `pennik --open`: the program cannot take the keys itself. Until
// such a request has been seen once, each launch says which binding to add, in the
// compositor's own syntax when it can tell which compositor runs; the first request is
// recorded in the settings so that it is never said again.
class BindingNotice {
  public:
    // The settings key of the record.
    static constexpr const char* kSeenKey = "sawOpenRequest";

    enum class Compositor { unknown, sway, hyprland, labwc, river, wayfire, niri };
    // Unset variables are empty.
    struct Environment {
        std::string currentDesktop;  // $XDG_CURRENT_DESKTOP ("sway", "Hyprland", "labwc:wlroots")
        std::string swaySock;        // $SWAYSOCK
        std::string hyprlandSignature;  // $HYPRLAND_INSTANCE_SIGNATURE
        std::string labwcPid;           // $LABWC_PID
        std::string niriSocket;         // $NIRI_SOCKET
    };
    static Compositor compositorOf(const Environment& env);

    // The notice: the bindings that open the list and open it backward with the hold key
    // (Alt, or Super when `superHold`), running `program`.
    static std::string line(Compositor compositor, bool superHold, const std::string& program);

    explicit BindingNotice(Defaults& defaults) : defaults_(defaults) {}
    // At launch: whether to say it (no request since this start, none ever recorded).
    bool due() const;
    // A request to open came from the binding.
    void requestCame();

  private:
    Defaults& defaults_;
    bool came_ = false;
};

}  // namespace pennik
