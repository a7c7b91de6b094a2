#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/Desktop.h"
#include "desktop/ImageCache.h"
#include "platform/Lifetime.h"
#include "platform/MacPlatform.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "windows/SystemCalls.h"
#include "windows/WindowReadings.h"
#include "windows/WindowStore.h"

namespace pennik {

// The Mac's desktop behind the switcher's seam: the window store over Accessibility, the
// window server's list and its private calls, as the home platform works. It reads the
// list preferences itself, at the moment of use, as the store always has; the filter the
// switcher hands in holds the same values.
class MacDesktop : public Desktop {
  public:
    MacDesktop(const MacPlatform& platform, const Prefs& prefs, AppLog& log, ImageCache& images,
               WindowStore::ListReading reading = WindowStore::ListReading::sharedPerTurn);

    // What the program takes to make its desktop on this platform.
    static auto maker(const MacPlatform& platform) {
        return [platform](const Prefs& prefs, AppLog& log, ImageCache& images) {
            return std::unique_ptr<Desktop>(new MacDesktop(platform, prefs, log, images));
        };
    }

    WindowStore& store() { return store_; }
    const WindowStore& store() const { return store_; }

    void start() override;
    Opened open(const Request& request) override;
    Listing list(const Filter& filter) override;
    void rescan() override;
    void rescanOwn() override;
    std::uint64_t reports() const override { return store_.merges(); }
    std::uint64_t arrival(std::uint32_t id) const override { return store_.arrival(id); }
    std::optional<DesktopWindow> window(std::uint32_t id) const override;
    std::string appName(std::int32_t pid) const override { return store_.appName(pid); }
    std::optional<Image> appIcon(std::int32_t pid) const override { return store_.icon(pid); }
    bool isHidden(std::int32_t pid) const override { return store_.isHidden(pid); }
    void focus(const DesktopWindow& window) override;
    void openAlone(const DesktopWindow& window) override;
    void close(const DesktopWindow& window) override;
    void hide(std::int32_t pid) override;

    static DesktopWindow listed(const WindowItem& item);

  private:
    Listing listing(WindowStore::Snapshot snapshot);
    // Leaves the windows mostly on the screen asked for, where the window list has them; a
    // window it does not show stays listed.
    static void keepOnScreen(Listing& listing, const OneScreen& screen, WindowReadings& readings);
    // The store's own record of a listed window, with its element: the copy the list was
    // made from, as a pick acts on what the user saw.
    WindowItem item(const DesktopWindow& window) const;

    MacPlatform platform_;
    SystemCalls calls_;
    WindowStore store_;
    // The windows of the latest list, as the store gave them.
    std::unordered_map<std::uint32_t, WindowItem> listed_;
    // An opening's reading of the window list, shared by its rescan in the same turn.
    std::optional<WindowReadings> opening_;
    Lifetime lifetime_;
};

// The store behind a Mac desktop, for the tests, tools and benchmarks that read or plant it.
inline WindowStore& macStore(Desktop& desktop) {
    return static_cast<MacDesktop&>(desktop).store();
}

}  // namespace pennik
