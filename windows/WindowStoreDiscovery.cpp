#include <unordered_set>
#include <utility>

#include "core/Utf8.h"
#include "windows/WindowStore.h"

namespace pennik {

namespace {

std::optional<std::string> axString(Accessibility& ax, const AXUIElement& element,
                                    const std::string& attribute) {
    AXValue value;
    ax.copyAttributeValue(element, attribute, value);
    if (auto text = value.get<std::string>()) return *text;
    return std::nullopt;
}

bool axBool(Accessibility& ax, const AXUIElement& element, const std::string& attribute) {
    AXValue value;
    ax.copyAttributeValue(element, attribute, value);
    if (auto flag = value.get<bool>()) return *flag;
    return false;
}

Size axSize(Accessibility& ax, const AXUIElement& element) {
    AXValue value;
    ax.copyAttributeValue(element, "AXSize", value);
    if (auto size = value.get<AXSizeValue>()) return size->size;
    return Size{};
}

bool accepted(const std::optional<std::string>& subrole, const std::string& title, Size size,
              bool minimized) {
    const std::string role = subrole.value_or("");
    if (role == "AXStandardWindow") return size.width >= 60 && (size.height >= 60 || minimized);
    if (role == "AXDialog") return size.width >= 200 && size.height >= 100;
    if (role == "AXFloatingWindow" || role == "AXSystemDialog" || role == "AXSystemFloatingWindow")
        return false;
    return !title.empty() && size.width >= 200 && size.height >= 150;
}

}  // namespace

std::vector<WindowItem> WindowStore::list(WindowServer& server, std::uint32_t options) {
    // The entries point into the answer, which must outlive them.
    const std::optional<WindowInfo> answer = server.copyWindowInfo(options, kCGNullWindowID);
    const std::vector<WindowReadings::Entry> entries = WindowReadings::usable(answer);
    std::vector<WindowItem> result;
    result.reserve(entries.size());
    for (const WindowReadings::Entry& entry : entries) {
        WindowItem item;
        item.id = entry.id;
        item.pid = entry.pid;
        if (entry.title) item.title = validUtf8(std::string(*entry.title));
        item.size = entry.size;
        result.push_back(std::move(item));
    }
    return result;
}

std::vector<WindowItem> WindowStore::list(std::uint32_t options) const {
    return list(platform_.windowServer, options);
}

std::optional<std::vector<WindowItem>> WindowStore::read(Accessibility& ax, SystemCalls& calls,
                                                         std::int32_t pid) {
    AXUIElement app = ax.createApplication(pid);
    if (!app) return std::nullopt;
    ax.setMessagingTimeout(app, kMessagingTimeout);
    AXValue windows;
    const AXError error = ax.copyAttributeValue(app, "AXWindows", windows);
    if (error == kAXErrorNoValue) return std::vector<WindowItem>{};
    if (error != kAXErrorSuccess) return std::nullopt;
    const AXValue::Array* elements = windows.get<AXValue::Array>();
    if (!elements) return std::nullopt;
    for (const AXValue& element : *elements)
        if (!element.isElement()) return std::nullopt;

    std::vector<WindowItem> result;
    for (const AXValue& value : *elements) {
        const AXUIElement& element = *value.get<AXUIElement>();
        ax.setMessagingTimeout(element, kMessagingTimeout);
        auto id = calls.windowNumber(element);
        if (!id) continue;
        WindowItem item;
        item.id = *id;
        item.pid = pid;
        item.title = validUtf8(axString(ax, element, "AXTitle").value_or(""));
        item.size = axSize(ax, element);
        item.minimized = axBool(ax, element, "AXMinimized");
        const auto subrole = axString(ax, element, "AXSubrole");
        if (!accepted(subrole, item.title, item.size, item.minimized)) continue;
        item.element = element;
        result.push_back(std::move(item));
    }
    return result;
}

std::optional<std::vector<WindowItem>> WindowStore::read(std::int32_t pid) const {
    return read(platform_.accessibility, calls_, pid);
}

void WindowStore::scan(std::int32_t pid) {
    auto found = apps_.find(pid);
    if (found == apps_.end()) return;
    App& app = *found->second;
    if (app.scanning) {
        app.again = true;
        return;
    }
    app.scanning = true;

    // The record, not just the process id: a result must not land on a record
    // made later for the same process.
    std::weak_ptr<App> record = found->second;
    auto done =
        lifetime_.guard([this, pid, record](const std::optional<std::vector<WindowItem>>& windows) {
            auto app = record.lock();
            if (!app) return;
            app->scanning = false;
            auto now = apps_.find(pid);
            const bool current = now != apps_.end() && now->second == app;
            if (windows && current) mergeRead(pid, *windows);
            if (app->again) {
                app->again = false;
                if (current) scan(pid);
            }
        });
    Accessibility& ax = platform_.accessibility;
    SystemCalls& calls = calls_;
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QoS::userInitiated, [&ax, &calls, &dispatch, pid, done] {
        auto windows = read(ax, calls, pid);
        dispatch.async([done, windows = std::move(windows)] { done(windows); });
    });
}

void WindowStore::scanAll() {
    WindowReadings fresh = readings();
    scanAll(fresh);
}

void WindowStore::scanAll(WindowReadings& readings) {
    watchWindowOwners(readings);
    std::vector<std::int32_t> pids = watched();
    for (std::int32_t pid : pids) scan(pid);
}

void WindowStore::mergeRead(std::int32_t pid, const std::vector<WindowItem>& windows) {
    if (reading_ == ListReading::freshEachStep) {
        WindowReadings fresh = readings();
        if (merge(pid, windows, fresh)) changedNow();
        return;
    }
    // The reads of one rescan finish together; their merges share one reading of the window
    // list, and the switcher hears of them once, when this turn's queue reaches endBatch.
    if (!batch_) {
        batch_ = std::make_unique<WindowReadings>(readings());
        platform_.dispatch.async(lifetime_.guard([this] { endBatch(); }));
    }
    if (merge(pid, windows, *batch_)) batchMerged_ = true;
}

void WindowStore::endBatch() {
    if (batchMerged_) {
        batchMerged_ = false;
        changedNow();  // its snapshot still reads the batch's window list
    }
    batch_.reset();
}

bool WindowStore::merge(std::int32_t pid, const std::vector<WindowItem>& windows,
                        WindowReadings& readings) {
    if (!apps_.count(pid)) return false;
    ++merges_;

    std::unordered_set<std::uint32_t> seen;
    seen.reserve(windows.size());
    bool anyNew = false;
    for (const WindowItem& window : windows) {
        seen.insert(window.id);
        auto known = items_.find(window.id);
        if (known == items_.end()) {
            anyNew = true;
        } else if (known->second.pid != pid) {
            // Window numbers are unique among live windows: a record of another
            // process under this number is a window that has gone, whose number
            // the server handed out again. Its place, mark and image are not ours.
            removeWindow(window.id);
            anyNew = true;
        }
    }
    const std::set<std::uint64_t>& current = readings.currentSpaces();

    std::vector<std::uint32_t> stacking;
    if (anyNew) {
        const std::vector<WindowReadings::Entry>& onScreen = readings.onScreen();
        stacking.reserve(onScreen.size());
        for (const WindowReadings::Entry& window : onScreen) stacking.push_back(window.id);
    }
    // Known windows are listed already; only new ones can enter the recency list.
    std::vector<std::uint32_t> newIds;
    for (const WindowItem& window : windows) {
        if (!items_.count(window.id)) newIds.push_back(window.id);
        addWindow(window);
    }
    recency_.addAll(newIds, stacking);

    std::vector<std::uint32_t> gone;
    if (auto own = idsOf_.find(pid); own != idsOf_.end())
        for (std::uint32_t id : own->second)
            if (!seen.count(id)) gone.push_back(id);
    std::erase_if(gone, [&](std::uint32_t id) { return isElsewhere(id, current); });
    removeWindows(pid, gone);

    // Windows on other desktops that the Accessibility read cannot see.
    std::optional<bool> mayTitle;
    std::vector<std::uint32_t> listOnly;
    for (const WindowReadings::Entry& window : readings.allDesktopsOf(pid)) {
        if (items_.count(window.id)) continue;
        // Written so that a size that is not a number fails too.
        if (!(window.size.width >= 200 && window.size.height >= 150)) continue;
        if (!window.title || window.title->empty()) {
            // Without the screen-recording permission the list gives no titles.
            if (!mayTitle) mayTitle = readings.captureAccess();
            if (*mayTitle) continue;
        }
        if (!isElsewhere(window.id, current)) continue;
        WindowItem item;
        item.id = window.id;
        item.pid = pid;
        if (window.title) item.title = validUtf8(std::string(*window.title));
        item.size = window.size;
        addWindow(item);
        listOnly.push_back(window.id);
    }
    // At the end of the list, in list order: one pass instead of one per window.
    recency_.addAll(listOnly, {});
    return true;
}

}  // namespace pennik
