#pragma once

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// JWM: <Key mask="A" key="Tab"> elements in the user's jwmrc ($XDG_CONFIG_HOME/jwm/jwmrc,
// ~/.config/jwm/jwmrc, ~/.jwmrc), else /etc/jwm/system.jwmrc. `jwm -reload` keeps the
// old grabs and does not look for a file that was not there at start: `jwm -restart`.
class JwmEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "JWM"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static constexpr const char* kSystemFile = "/etc/jwm/system.jwmrc";
    static std::vector<std::string> boundIn(std::string_view text, const WmChords& chords);
    static std::vector<WmEdit> unbind(std::string& text, const WmChords& chords);
};

}  // namespace pennik
