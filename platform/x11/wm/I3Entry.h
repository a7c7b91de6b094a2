#pragma once

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// i3: `bindsym` lines of its config, the first of $XDG_CONFIG_HOME/i3/config,
// /etc/xdg/i3/config, ~/.i3/config, /etc/i3/config; `i3-msg reload` re-reads it. As
// packaged it binds none of the chords; a user's config may.
class I3Entry final : public WmEntry {
  public:
    std::string_view name() const override { return "i3"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static std::vector<std::string> boundIn(std::string_view text, const WmChords& chords);
    // Comments out the default mode's bindsym lines that bind `chords`.
    static std::vector<WmEdit> unbind(std::string& text, const WmChords& chords);
};

}  // namespace pennik
