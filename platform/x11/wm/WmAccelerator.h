#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmChords.h"
#include "platform/x11/wm/WmKeySetting.h"

namespace pennik {

// Reads the "<Mod1>Tab" style of accelerator that xfconf and gsettings keep.
class WmAccelerator {
  public:
    // The chord an accelerator stands for; nothing for one that is not Alt or Super with
    // Tab or grave (Control, a second hold modifier, another key, "disabled").
    static std::optional<WmChord> chord(std::string_view accelerator);
    // Whether `accelerator` in `binding` holds any of `chords` (with Shift, when reversible).
    static bool holds(std::string_view accelerator, bool reversible, const WmChords& chords);
    // The names of `chords` that `bindings` hold, in the order of `chords`.
    static std::vector<std::string> bound(const std::vector<WmKeySetting>& bindings,
                                          const WmChords& chords);
};

}  // namespace pennik
