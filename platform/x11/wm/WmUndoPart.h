#pragma once

#include <string>

#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// A change that failed half-way is given back at once: the caller keeps only whole
// changes, and one it cannot record is one it must not leave behind.
inline WmEntry::Done undoPart(WmEntry& entry, WmUndo& undo, WmTools& tools,
                              const std::string& why) {
    const bool undone = undo.items.empty() || entry.giveBack(undo, tools).ok;
    undo.items.clear();
    undo.what.clear();
    return {false, why + (undone ? ": nothing was changed" : ": and giving back the rest failed")};
}

}  // namespace pennik
