#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Geometry.h"
#include "platform/ScreenCapture.h"
#include "platform/Value.h"
#include "platform/WindowServer.h"
#include "windows/SystemCalls.h"

namespace pennik {

// What one turn of the main thread reads from the window server, taken when first asked for
// and then shared by everything that turn does: an opening's show-desktop check, snapshot and
// owner watch, or the merges of the scans that finished together. One that does not share
// reads afresh at every request, as each step did on its own before. Main thread only.
class WindowReadings {
  public:
    // One usable window-list entry. `title` points into the reading and is the raw text,
    // not yet cleaned of bad bytes; nothing when the entry has none.
    struct Entry {
        std::uint32_t id = 0;
        std::int32_t pid = 0;
        Size size;
        std::optional<std::string_view> title;
        Point origin;  // global display coordinates: the top left of the main display, y down
    };

    WindowReadings(WindowServer& server, SystemCalls& calls, ScreenCapture& capture, bool shares);

    // The raw on-screen list (option 1), as the show-desktop check reads it.
    const std::optional<WindowInfo>& onScreenEntries();
    // The usable on-screen windows, front to back (option 17). Desktop elements never lie in
    // layer 0, so a raw on-screen reading already taken gives the same windows.
    const std::vector<Entry>& onScreen();
    // The usable windows of every desktop, front to back (option 16), and those of one process.
    const std::vector<Entry>& allDesktops();
    const std::vector<Entry>& allDesktopsOf(std::int32_t pid);
    const std::set<std::uint64_t>& currentSpaces();
    bool captureAccess();

    // The usable entries of a window list: layer 0, visible, with number, owner and bounds;
    // with `onlyPid`, those of that process only. The entries point into `entries`, so a
    // temporary answer is refused.
    static std::vector<Entry> usable(const std::optional<WindowInfo>& entries,
                                     std::optional<std::int32_t> onlyPid = std::nullopt);
    static std::vector<Entry> usable(std::optional<WindowInfo>&& entries,
                                     std::optional<std::int32_t> onlyPid = std::nullopt) = delete;

  private:
    // Reads the every-desktop list when this turn has not (or does not share); its entries
    // are taken out only as they are asked for.
    void readAll();

    WindowServer& server_;
    SystemCalls& calls_;
    ScreenCapture& capture_;
    bool shares_;

    std::optional<std::optional<WindowInfo>> rawOnScreen_;  // option 1
    std::optional<WindowInfo> rawListed_;                   // option 17, when read on its own
    std::optional<WindowInfo> rawAll_;                      // option 16
    bool allRead_ = false;
    std::optional<std::vector<Entry>> onScreen_;
    std::optional<std::vector<Entry>> all_;
    std::unordered_map<std::int32_t, std::vector<Entry>> allByPid_;
    bool allGrouped_ = false;
    std::optional<std::set<std::uint64_t>> current_;
    std::optional<bool> captureAccess_;
};

}  // namespace pennik
