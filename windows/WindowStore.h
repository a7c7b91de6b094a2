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
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "windows/ImageCache.h"
#include "windows/SystemCalls.h"
#include "windows/WindowItem.h"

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

    WindowStore(Platform& platform, const Prefs& prefs, AppLog& log, SystemCalls& calls,
                ImageCache& images);
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    std::unordered_map<std::uint32_t, WindowItem> items;
    Recency recency;
    std::map<std::int32_t, std::shared_ptr<App>> apps;
    std::function<void()> onChange;
    std::function<void(std::uint32_t)> onFocus;
    std::set<std::int32_t> quietlyHidden;
    bool started = false;
    std::set<std::uint32_t> parked;
    // Brings the program's own settings window forward; focus() calls it for
    // a window of this process.
    std::function<void()> showSettingsWindow;

    // Records and snapshot.
    // The windows to list, in recency order; moves the window in front to the
    // head of the recency list first.
    Snapshot snapshot(std::optional<std::int32_t> onlyApp, bool onDesktop);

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
    void merge(std::int32_t pid, const std::vector<WindowItem>& windows);

    // Application watching.
    void start();
    RunningApp running(std::int32_t pid) const;
    void watch(const RunningApp& app);
    void watchWindowOwners();
    void observe(std::int32_t pid, int attempt);
    void changed(std::int32_t pid, const std::string& name, const AXUIElement& element);
    void readFocus(std::int32_t pid);
    void forget(std::int32_t pid);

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
    bool isCovered() const;
    std::vector<Rect> screenRects() const;
    // Hides or minimises every other visible window, ends the show-desktop
    // state, then focuses the window.
    void openAlone(const WindowItem& item);

  private:
    void addApp(const RunningApp& app);
    void removeWindow(std::uint32_t id);
    bool isElsewhere(std::uint32_t id, const std::set<std::uint64_t>& current);
    void changedNow();

    Platform& platform_;
    const Prefs& prefs_;
    AppLog& log_;
    SystemCalls& calls_;
    ImageCache& images_;
    Lifetime lifetime_;  // last: guarded tasks see the store gone before its fields
};

}  // namespace pennik
