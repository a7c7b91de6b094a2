#pragma once

#include <array>
#include <string_view>

#include "platform/Defaults.h"
#include "settings/HoldKey.h"

namespace pennik {

// The user's choices, read from the defaults store at each use so a change
// counts from the next read on. Holds only the store it reads: there are no
// singletons behind the seam, so each caller (and each test) brings its own.
class Prefs {
  public:
    enum class Switch { sameApp, allDesktops, minimized, numbers, desktopAlone, thisScreenOnly };
    static constexpr std::array<Switch, 6> allSwitches{
        Switch::sameApp, Switch::allDesktops,  Switch::minimized,
        Switch::numbers, Switch::desktopAlone, Switch::thisScreenOnly};

    // The store's key of each switch; the raw value is the case name.
    static std::string_view key(Switch s);
    // What a switch is until the user sets it: on, but for the list of one screen's windows,
    // which would hide windows from whoever has not asked for it.
    static bool byDefault(Switch s) { return s != Switch::thisScreenOnly; }

    // The hold key's text, written by the settings model.
    static constexpr const char* kHold = "hold";
    // Bookkeeping flags of the application delegate, read with the plain boolean read.
    static constexpr const char* kDidFirstLaunch = "didFirstLaunch";
    static constexpr const char* kDidRegisterLogin = "didRegisterLogin";

    explicit Prefs(Defaults& defaults) : defaults_(defaults) {}

    // Only a stored boolean counts; anything else, or nothing, is the default.
    bool isOn(Switch s) const;
    void set(Switch s, bool on) const;
    // The stored text by raw value; anything else is command.
    HoldKey hold() const;

  private:
    Defaults& defaults_;
};

}  // namespace pennik
