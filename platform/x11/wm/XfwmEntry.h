#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmAccelerator.h"
#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// xfwm4: its keys are the properties of the xfconf channel xfce4-keyboard-shortcuts, one
// per accelerator ("/xfwm4/custom/<Alt>Tab" = "cycle_windows_key"), which it follows at
// once. It reads /xfwm4/custom; when that is empty it starts from /xfwm4/default. Freeing
// removes our chords' properties; giving back sets each one again to its old action.
class XfwmEntry final : public WmEntry {
  public:
    std::string_view name() const override { return "Xfwm4"; }
    bool recognises(std::string_view netWmName) const override { return netWmName == "Xfwm4"; }
    std::vector<std::string> boundByDefault(const WmChords& chords) const override;
    std::vector<std::string> bound(const WmChords& chords, WmTools& tools) override;
    Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) override;
    Done giveBack(const WmUndo& undo, WmTools& tools) override;

  private:
    struct Property {
        std::string path;
        std::string value;
    };
    // The set xfwm4 takes its keys from; nothing when xfconf cannot be read.
    static std::optional<std::vector<Property>> read(WmTools& tools, bool* custom);
};

}  // namespace pennik
