#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Geometry.h"
#include "core/Recency.h"
#include "desktop/ImageCache.h"
#include "platform/Lifetime.h"
#include "platform/MacPlatform.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "windows/SystemCalls.h"
#include "windows/WindowItem.h"
#include "windows/WindowReadings.h"

namespace pennik {

// The program's picture of the desktop: every known window, every watched
// application, the most-recently-used order, and what the program itself did
// to windows (parked by open-alone) and applications (hidden through
// Accessibility). All state lives on the main thread; background jobs get
// copies and hand their results back.
class WindowStore {
  public:
    // One watched application.
    struct App {
        RunningApp running;
        std::optional<Image> icon;
        AXObserver observer;
        bool scanning = false;  // a read is in flight
        bool again = false;     // another scan was asked for during it
    };

    struct Snapshot {
        std::vector<WindowItem> items;
        bool frontIsListed = false;
    };

    // Window-list options: on-screen windows only / every desktop, both
    // without desktop elements.
    static constexpr std::uint32_t kOnScreenList =
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements;
    static constexpr std::uint32_t kAllDesktopsList = kCGWindowListExcludeDesktopElements;
    static constexpr float kMessagingTimeout = 0.6f;

    // The notifications registered for every watched application, in order.
    static constexpr std::array<const char*, 7> notes{
        "AXWindowCreated",      "AXFocusedWindowChanged", "AXMainWindowChanged",
        "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXApplicationHidden",
        "AXApplicationShown"};

    // How the window list is read: once per turn of the main thread and shared by what that
    // turn does, or afresh at every step. The second is the old pattern, kept to compare the
    // two on the same desktops.
    enum class ListReading { sharedPerTurn, freshEachStep };

    WindowStore(MacPlatform& platform, const Prefs& prefs, AppLog& log, SystemCalls& calls,
                ImageCache& images, ListReading reading = ListReading::sharedPerTurn);
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    // Set once by their consumers.
    std::function<void()> onChange;
    std::function<void(std::uint32_t)> onFocus;
    // Brings the program's own settings window forward; focus() calls it for
    // a window of this process.
    std::function<void()> showSettingsWindow;

    // What the store holds, for reading.
    const std::unordered_map<std::uint32_t, WindowItem>& items() const { return items_; }
    const WindowItem* item(std::uint32_t id) const;
    const Recency& recency() const { return recency_; }
    const App* app(std::int32_t pid) const;
    std::vector<std::int32_t> watched() const;  // process ids, ascending
    const std::set<std::int32_t>& quietlyHidden() const { return quietlyHidden_; }
    const std::set<std::uint32_t>& parked() const { return parked_; }
    bool started() const { return started_; }
    // Merges so far, and the merge that first stored a window (0 when none did), so that a
    // list can put windows that appeared in the order the store learnt of them.
    std::uint64_t merges() const { return merges_; }
    std::uint64_t arrival(std::uint32_t id) const;

    // Readings for one turn of the main thread, shared or not as the store reads the list.
    WindowReadings readings();

    // Records and snapshot.
    // The windows to list, in recency order; moves the window in front to the
    // head of the recency list first.
    Snapshot snapshot(std::optional<std::int32_t> onlyApp, bool onDesktop);
    Snapshot snapshot(std::optional<std::int32_t> onlyApp, bool onDesktop,
                      WindowReadings& readings);

    // Discovery and merge.
    // The usable entries of the window list, front to back. Any thread.
    static std::vector<WindowItem> list(WindowServer& server, std::uint32_t options);
    std::vector<WindowItem> list(std::uint32_t options) const;
    // One application's windows through Accessibility; nothing when the read
    // failed. Blocks: background queues only.
    static std::optional<std::vector<WindowItem>> read(Accessibility& ax, SystemCalls& calls,
                                                       std::int32_t pid);
    std::optional<std::vector<WindowItem>> read(std::int32_t pid) const;
    void scan(std::int32_t pid);
    void scanAll();
    void scanAll(WindowReadings& readings);

    // Application watching.
    void start();
    RunningApp running(std::int32_t pid) const;

    // Actions.
    void focus(const WindowItem& item);
    void close(const WindowItem& item);
    void hide(const RunningApp& app);
    bool isHidden(std::int32_t pid) const;
    std::string appName(std::int32_t pid) const;
    std::optional<Image> icon(std::int32_t pid) const;

    // Show-desktop handling. The static forms read only the window server and
    // may run on any thread.
    static bool isShowingDesktop(WindowServer& server);
    static bool isCovered(WindowServer& server);
    static std::vector<Rect> screenRects(WindowServer& server);
    bool isShowingDesktop() const;
    bool isShowingDesktop(WindowReadings& readings) const;
    bool isCovered() const;
    std::vector<Rect> screenRects() const;
    // Hides or minimises every other visible window, ends the show-desktop
    // state, then focuses the window.
    void openAlone(const WindowItem& item);

  private:
    // Tests plant states here that the simulated desktop reaches only in many steps; the
    // program itself never uses it.
    friend struct WindowStoreSeed;

    // Merges one finished read. Results that arrive in the same turn share one reading of
    // the window list and one report through onChange.
    void mergeRead(std::int32_t pid, const std::vector<WindowItem>& windows);
    bool merge(std::int32_t pid, const std::vector<WindowItem>& windows, WindowReadings& readings);
    void endBatch();
    void watch(const RunningApp& app);
    void watchWindowOwners(WindowReadings& readings);
    void observe(std::int32_t pid, int attempt);
    void changed(std::int32_t pid, const std::string& name, const AXUIElement& element);
    void readFocus(std::int32_t pid);
    void forget(std::int32_t pid);
    void addApp(const RunningApp& app);
    void addWindow(const WindowItem& window);
    void removeWindow(std::uint32_t id);
    // The same for several windows of one process, in one pass over each list.
    void removeWindows(std::int32_t pid, const std::vector<std::uint32_t>& ids);
    bool isElsewhere(std::uint32_t id, const std::set<std::uint64_t>& current);
    void changedNow();

    std::unordered_map<std::uint32_t, WindowItem> items_;
    Recency recency_;
    std::map<std::int32_t, std::shared_ptr<App>> apps_;
    std::set<std::int32_t> quietlyHidden_;
    bool started_ = false;
    std::set<std::uint32_t> parked_;
    // The ids of `items_` by owner, so that one application's windows are found without
    // walking every window.
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> idsOf_;
    std::uint64_t merges_ = 0;
    std::unordered_map<std::uint32_t, std::uint64_t> arrival_;
    // The readings shared by the merges of this turn, and whether one of them ran.
    std::unique_ptr<WindowReadings> batch_;
    bool batchMerged_ = false;

    MacPlatform& platform_;
    const Prefs& prefs_;
    AppLog& log_;
    SystemCalls& calls_;
    ImageCache& images_;
    const ListReading reading_;
    Lifetime lifetime_;  // last: guarded tasks see the store gone before its fields
};

}  // namespace pennik
