#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pennik {

// Where a key sits, whatever the layout: an XKB key name ("TAB", "TLDE" left of 1, "AC01"
// where A is on a US board) and the Mac's virtual key code at the same place, so the key
// decision's tables are the same on every desktop that speaks XKB (X11 and Wayland alike).
// Nothing for a key without a place on the Mac's ANSI board.
std::optional<std::int64_t> virtualKeyForXkbName(std::string_view name);

}  // namespace pennik
