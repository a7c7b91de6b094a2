#pragma once

#include <map>

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// IceWM: its switcher's keys are preferences (KeySysSwitchNext="Alt+Tab", ...) with
// built-in defaults, which /etc/X11/icewm/preferences and then the user's preferences
// ($XDG_CONFIG_HOME/icewm when it exists, else ~/.icewm) override. An empty value unbinds
// one. `icewm -r` restarts it, keeping the windows.
class IcewmEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "IceWM"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static constexpr const char* kSystemFile = "/etc/X11/icewm/preferences";
    // The switcher's preferences, as the built-in defaults and then each text set them.
    static std::map<std::string, std::string> switchKeys(const std::vector<std::string>& texts);
    static std::vector<std::string> boundIn(const std::map<std::string, std::string>& keys,
                                            const WmChords& chords);
    // Appends preferences that drop `chords` from `keys`; the edit made.
    static std::vector<WmEdit> unbind(std::string& text,
                                      const std::map<std::string, std::string>& keys,
                                      const WmChords& chords);
};

}  // namespace pennik
