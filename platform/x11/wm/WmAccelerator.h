#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmChords.h"

namespace pennik {

// One setting of a window manager that binds keys: its name in the configuration and the
// accelerators it holds, in the "<Alt><Shift>Tab" form the GTK-based window managers use.
// A reversible binding also takes each of its chords with Shift, for the other direction.
struct WmBinding {
    std::string key;
    std::vector<std::string> accelerators;
    bool reversible = false;
};

// Reads the "<Mod1>Tab" style of accelerator that xfconf and gsettings keep.
class WmAccelerator {
  public:
    // The chord an accelerator stands for; nothing for one that is not Alt or Super with
    // Tab or grave (Control, a second hold modifier, another key, "disabled").
    static std::optional<WmChord> chord(std::string_view accelerator);
    // Whether `accelerator` in `binding` holds any of `chords` (with Shift, when reversible).
    static bool holds(std::string_view accelerator, bool reversible, const WmChords& chords);
    // The names of `chords` that `bindings` hold, in the order of `chords`.
    static std::vector<std::string> bound(const std::vector<WmBinding>& bindings,
                                          const WmChords& chords);
};

}  // namespace pennik
