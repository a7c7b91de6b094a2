/*
 * Builds the list of window manager entries and picks from it the one that recognises a reported
 * name. The returned vector owns the entries, and wmFind() hands out a plain pointer to one of
 * them, so the vector must outlive every use of that pointer. The lookup asks the entries in the
 * order they were added.
 */
#include "platform/x11/wm/WmTable.h"

#include "platform/x11/wm/AwesomeEntry.h"
#include "platform/x11/wm/FluxboxEntry.h"
#include "platform/x11/wm/GSettingsEntry.h"
#include "platform/x11/wm/HerbstluftwmEntry.h"
#include "platform/x11/wm/I3Entry.h"
#include "platform/x11/wm/IcewmEntry.h"
#include "platform/x11/wm/JwmEntry.h"
#include "platform/x11/wm/KwinEntry.h"
#include "platform/x11/wm/OpenboxEntry.h"
#include "platform/x11/wm/XfwmEntry.h"

namespace pennik {

std::vector<std::unique_ptr<WmEntry>> wmTable() {
    std::vector<std::unique_ptr<WmEntry>> table;
    // Window managers configured through files of their own.
    table.push_back(std::make_unique<OpenboxEntry>());
    table.push_back(std::make_unique<FluxboxEntry>());
    table.push_back(std::make_unique<IcewmEntry>());
    table.push_back(std::make_unique<JwmEntry>());
    table.push_back(std::make_unique<HerbstluftwmEntry>());
    table.push_back(std::make_unique<I3Entry>());
    table.push_back(std::make_unique<AwesomeEntry>());
    // Window managers configured through a settings service.
    table.push_back(std::make_unique<XfwmEntry>());
    // One class serves four entries here; they differ by what each static function passes to the
    // constructor.
    table.push_back(std::make_unique<GSettingsEntry>(GSettingsEntry::metacity()));
    table.push_back(std::make_unique<GSettingsEntry>(GSettingsEntry::marco()));
    table.push_back(std::make_unique<GSettingsEntry>(GSettingsEntry::mutter()));
    table.push_back(std::make_unique<GSettingsEntry>(GSettingsEntry::gnomeShell()));
    table.push_back(std::make_unique<KwinEntry>());
    return table;
}

// The first entry to say yes wins, so where two would recognise the same name, their order in the
// table decides.
WmEntry* wmFind(const std::vector<std::unique_ptr<WmEntry>>& table, std::string_view netWmName) {
    for (const auto& entry : table)
        if (entry->recognises(netWmName)) return entry.get();
    return nullptr;
}

}  // namespace pennik
