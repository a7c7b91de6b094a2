#pragma once

#include <string>
#include <vector>

namespace pennik {

// One setting of a window manager that binds keys: its name in the configuration and the
// accelerators it holds, in the "<Alt><Shift>Tab" form the GTK-based window managers use.
// A reversible binding also takes each of its chords with Shift, for the other direction.
struct WmKeySetting {
    std::string key;
    std::vector<std::string> accelerators;
    bool reversible = false;
};

}  // namespace pennik
