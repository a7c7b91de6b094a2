#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// Every window manager whose bindings this program can read and free.
std::vector<std::unique_ptr<WmEntry>> wmTable();
// The entry that recognises `netWmName`, or null.
WmEntry* wmFind(const std::vector<std::unique_ptr<WmEntry>>& table, std::string_view netWmName);

}  // namespace pennik
