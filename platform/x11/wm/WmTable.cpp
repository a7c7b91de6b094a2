#include "platform/x11/wm/WmTable.h"

namespace pennik {

std::vector<std::unique_ptr<WmEntry>> wmTable() {
    std::vector<std::unique_ptr<WmEntry>> table;
    // Window managers configured through files of their own.
    // Window managers configured through a settings service.
    return table;
}

WmEntry* wmFind(const std::vector<std::unique_ptr<WmEntry>>& table, std::string_view netWmName) {
    for (const auto& entry : table)
        if (entry->recognises(netWmName)) return entry.get();
    return nullptr;
}

}  // namespace pennik
