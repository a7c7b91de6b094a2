#pragma once

#include "platform/x11/wm/WmConfigFile.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// Fluxbox: lines of ~/.fluxbox/keys (the file ~/.fluxbox/init's session.keyFile names),
// which fluxbox copies from /etc/X11/fluxbox/keys on its first start. It re-reads them
// on SIGUSR2 (its reconfigure); it does not notice an edit on its own.
class FluxboxEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "Fluxbox"; }
    bool recognises(std::string_view netWmName) const override;
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

    static constexpr const char* kSystemFile = "/etc/X11/fluxbox/keys";
    static std::vector<std::string> boundIn(std::string_view text, const WmChords& chords);
    static std::vector<WmEdit> unbind(std::string& text, const WmChords& chords);
};

}  // namespace pennik
