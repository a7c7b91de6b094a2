#pragma once

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// herbstluftwm: its bindings live in the running window manager (`herbstclient
// list_keybinds`, `keyunbind`, `keybind`), set at each start by its autostart script
// ($XDG_CONFIG_HOME/herbstluftwm/autostart, else /etc/xdg/herbstluftwm/autostart). A
// free unbinds them now and comments them out of the user's autostart, so that the
// next start does not bind them again.
class HerbstluftwmEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "herbstluftwm"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static constexpr const char* kSystemFile = "/etc/xdg/herbstluftwm/autostart";
    // The `keybind` lines of an autostart script that bind `chords` (with its
    // variables, "$Mod-Tab" where Mod=Mod1, filled in) commented out.
    static std::vector<WmEdit> unbindInScript(std::string& text, const WmChords& chords);
};

}  // namespace pennik
