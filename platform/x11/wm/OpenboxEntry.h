#pragma once

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// Openbox: <keybind key="A-Tab"> elements in rc.xml ($XDG_CONFIG_HOME/openbox/rc.xml,
// else the system's /etc/xdg/openbox/rc.xml), re-read on `openbox --reconfigure`.
class OpenboxEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "Openbox"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static constexpr const char* kSystemFile = "/etc/xdg/openbox/rc.xml";
    // What a configuration text binds of `chords`.
    static std::vector<std::string> boundIn(std::string_view text, const WmChords& chords);
    // Comments out the bindings of `chords`; the edits made.
    static std::vector<WmEdit> unbind(std::string& text, const WmChords& chords);
};

}  // namespace pennik
