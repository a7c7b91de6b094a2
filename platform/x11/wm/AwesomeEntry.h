#pragma once

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// awesome: awful.key({ modkey }, "Tab", ...) calls in its rc.lua ($XDG_CONFIG_HOME/
// awesome/rc.lua, else /etc/xdg/awesome/rc.lua). A free replaces each such call with an
// empty key table ({}, which the table of keys it sits in takes as nothing) and keeps
// the call beside it in a comment; SIGHUP makes awesome restart with the file.
class AwesomeEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "awesome"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static constexpr const char* kSystemFile = "/etc/xdg/awesome/rc.lua";
    static std::vector<std::string> boundIn(std::string_view text, const WmChords& chords);
    static std::vector<WmEdit> unbind(std::string& text, const WmChords& chords);
};

}  // namespace pennik
