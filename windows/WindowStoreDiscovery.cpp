#include <limits>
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
    std::vector<WindowItem> result;
    const std::optional<Value::Array> entries = server.copyWindowInfo(options, kCGNullWindowID);
    if (!entries) return result;
    result.reserve(entries->size());
    for (const Value& entry : *entries) {
        const Value* layer = entry.find(kCGWindowLayer);
        if (!layer) continue;
        auto layerNumber = layer->asInteger();
        if (!layerNumber || *layerNumber != 0) continue;
        if (const Value* alpha = entry.find(kCGWindowAlpha))
            if (auto a = alpha->asDouble(); a && !(*a > 0.01)) continue;

        const Value* number = entry.find(kCGWindowNumber);
        const Value* owner = entry.find(kCGWindowOwnerPID);
        const Value* bounds = entry.find(kCGWindowBounds);
        if (!number || !owner || !bounds) continue;
        auto id = number->asInteger();
        auto pid = owner->asInteger();
        if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) continue;
        if (!pid || *pid < std::numeric_limits<std::int32_t>::min() ||
            *pid > std::numeric_limits<std::int32_t>::max())
            continue;
        auto rect = rectFromDictionary(*bounds);
        if (!rect) continue;

        WindowItem item;
        item.id = static_cast<std::uint32_t>(*id);
        item.pid = static_cast<std::int32_t>(*pid);
        if (const Value* name = entry.find(kCGWindowName))
            if (auto text = name->asString()) item.title = validUtf8(*text);
        item.size = rect->size;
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
    auto found = apps.find(pid);
    if (found == apps.end()) return;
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
            auto now = apps.find(pid);
            const bool current = now != apps.end() && now->second == app;
            if (windows && current) merge(pid, *windows);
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
    watchWindowOwners();
    std::vector<std::int32_t> pids;
    pids.reserve(apps.size());
    for (auto& [pid, app] : apps) pids.push_back(pid);
    for (std::int32_t pid : pids) scan(pid);
}

void WindowStore::merge(std::int32_t pid, const std::vector<WindowItem>& windows) {
    if (!apps.count(pid)) return;

    std::unordered_set<std::uint32_t> seen;
    seen.reserve(windows.size());
    bool anyNew = false;
    for (const WindowItem& window : windows) {
        seen.insert(window.id);
        auto known = items.find(window.id);
        if (known == items.end()) {
            anyNew = true;
        } else if (known->second.pid != pid) {
            // Window numbers are unique among live windows: a record of another
            // process under this number is a window that has gone, whose number
            // the server handed out again. Its place, mark and image are not ours.
            removeWindow(window.id);
            anyNew = true;
        }
    }
    const std::set<std::uint64_t> current = calls_.currentSpaces();

    std::vector<std::uint32_t> stacking;
    if (anyNew) {
        const std::vector<WindowItem> onScreen = list(kOnScreenList);
        stacking.reserve(onScreen.size());
        for (const WindowItem& window : onScreen) stacking.push_back(window.id);
    }
    std::vector<std::uint32_t> readIds;
    readIds.reserve(windows.size());
    for (const WindowItem& window : windows) {
        items.insert_or_assign(window.id, window);
        readIds.push_back(window.id);
    }
    recency.addAll(readIds, stacking);

    std::vector<std::uint32_t> gone;
    for (auto& [id, item] : items)
        if (item.pid == pid && !seen.count(id)) gone.push_back(id);
    for (std::uint32_t id : gone)
        if (!isElsewhere(id, current)) removeWindow(id);

    // Windows on other desktops that the Accessibility read cannot see.
    std::optional<bool> mayTitle;
    for (const WindowItem& window : list(kAllDesktopsList)) {
        if (window.pid != pid || items.count(window.id)) continue;
        // Written so that a size that is not a number fails too.
        if (!(window.size.width >= 200 && window.size.height >= 150)) continue;
        if (window.title.empty()) {
            // Without the screen-recording permission the list gives no titles.
            if (!mayTitle) mayTitle = platform_.capture.preflightAccess();
            if (*mayTitle) continue;
        }
        if (!isElsewhere(window.id, current)) continue;
        items.emplace(window.id, window);
        recency.add(window.id);
    }
    changedNow();
}

}  // namespace pennik
