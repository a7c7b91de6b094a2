#include "platform/wayland/WaylandDesktop.h"

#include <wayland/wlr-foreign-toplevel-client.h>

#include <algorithm>

#include "core/ScreenOf.h"

namespace pennik {

namespace {

const std::string kCategory = "app";

}  // namespace

WaylandDesktop::WaylandDesktop(Parts parts)
    : parts_(std::move(parts)),
      connection_(parts_.connection),
      toplevels_(parts_.toplevels),
      facts_(toplevels_, parts_.entries, parts_.theme) {
    facts_.setPixelRatio(parts_.pixelRatio);
}

WaylandDesktop::~WaylandDesktop() {
    toplevels_.onChanged = nullptr;
}

void WaylandDesktop::start() {
    toplevels_.onChanged = [this](const WaylandToplevels::Changes& c) { changed(c); };
    // What came before is the desktop as it was found.
    toplevels_.markStart();
    lastFocus_ = toplevels_.activated();
}

bool WaylandDesktop::own(const WaylandToplevels::Toplevel& t) const {
    const auto& ids = parts_.selfAppIds;
    return !t.now.appId.empty() && std::find(ids.begin(), ids.end(), t.now.appId) != ids.end();
}

void WaylandDesktop::changed(const WaylandToplevels::Changes& c) {
    if (c.gone) parts_.images.erase(*c.gone);
    if (c.goneApp) facts_.forget(c.goneApp);
    if (c.activated) report(*c.activated);
    if (!changePosted_) {
        changePosted_ = true;
        connection_.dispatch().async(lifetime_.guard([this] {
            changePosted_ = false;
            if (onChange) onChange();
        }));
    }
}

void WaylandDesktop::report(std::uint32_t focused) {
    if (focused == lastFocus_) return;
    lastFocus_ = focused;
    connection_.dispatch().async(lifetime_.guard([this, focused] {
        if (onFocus) onFocus(focused);
    }));
}

DesktopWindow WaylandDesktop::describe(const WaylandToplevels::Toplevel& t) const {
    DesktopWindow w;
    w.id = t.id;
    w.pid = t.app;
    w.title = t.now.title;
    w.minimized = t.now.minimized;
    return w;
}

std::uint32_t WaylandDesktop::front() const {
    // The list's own keyboard surface takes the activation from the front window as it maps,
    // often before the list is read: the last one activated is the front until another is.
    const std::uint32_t activated = toplevels_.activated();
    const auto* t = toplevels_.find(activated ? activated : lastFocus_);
    return t && !own(*t) ? t->id : 0;
}

bool WaylandDesktop::listed(const WaylandToplevels::Toplevel& t, const Filter& filter) const {
    if (own(t)) return false;
    if (filter.onlyApp && t.app != *filter.onlyApp) return false;
    if (t.now.minimized && !filter.minimized) return false;
    if (filter.screen && parts_.screens && !t.now.outputs.empty()) {
        // On the screen of the first output it entered that is still there; a window on no
        // output (put away) is nowhere in particular and listed on every screen.
        for (wl_output* o : t.now.outputs)
            if (const auto* output = connection_.output(o)) {
                const Rect frame = parts_.screens->fromCompositor(output->logical);
                return ScreenOf::index(frame, filter.screen->screens) == filter.screen->index;
            }
    }
    return true;
}

Desktop::Opened WaylandDesktop::open(const Request& request) {
    // Whatever the compositor said before the key that opened the list is taken in first.
    connection_.roundtrip();
    const std::uint32_t front = this->front();
    const auto* t = toplevels_.find(front);
    Opened opened;
    opened.frontApp = t ? t->app : 0;
    if (request.frontAppOnly && opened.frontApp) opened.filter.onlyApp = opened.frontApp;
    // Neither other desktops nor a shown desktop are told: every window is on this one.
    opened.filter.onDesktop = false;
    opened.filter.allDesktops = request.allDesktops;
    opened.filter.minimized = request.minimized;
    opened.filter.screen = request.screen;
    if (front) toplevels_.used(front);
    opened.listing = list(opened.filter);
    return opened;
}

Desktop::Listing WaylandDesktop::list(const Filter& filter) {
    Listing out;
    out.windows.reserve(toplevels_.size());
    toplevels_.eachByRecency([&](const WaylandToplevels::Toplevel& t) {
        if (listed(t, filter)) out.windows.push_back(describe(t));
        return true;
    });
    const std::uint32_t front = this->front();
    out.frontIsListed = front && !out.windows.empty() && out.windows.front().id == front;
    return out;
}

std::uint64_t WaylandDesktop::arrival(std::uint32_t id) const {
    const auto* t = toplevels_.find(id);
    return t ? t->arrival : 0;
}

std::optional<DesktopWindow> WaylandDesktop::window(std::uint32_t id) const {
    const auto* t = toplevels_.find(id);
    if (!t || own(*t)) return std::nullopt;
    return describe(*t);
}

std::string WaylandDesktop::appName(std::int32_t pid) const {
    return facts_.name(pid);
}

std::vector<std::string> WaylandDesktop::appNames(std::int32_t pid) const {
    return facts_.names(pid);
}

std::optional<Image> WaylandDesktop::appIcon(std::int32_t pid) const {
    return facts_.icon(pid);
}

void WaylandDesktop::focus(const DesktopWindow& window) {
    const auto* t = toplevels_.find(window.id);
    if (!t) return;  // gone
    toplevels_.used(t->id);
    report(t->id);
    // Sent already, straight from the key tap as the hold key was released.
    std::uint32_t sent = t->id;
    if (ahead_->sent.compare_exchange_strong(sent, 0)) return;
    wl_seat* seat = connection_.seat();
    if (t->now.minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(t->handle);
    if (seat) zwlr_foreign_toplevel_handle_v1_activate(t->handle, seat);
    connection_.flush();
    const LogArg args[] = {std::uint64_t{t->id}, std::int64_t{t->now.minimized},
                           std::int64_t{seat != nullptr}};
    logLine(LogLevel::debug, "focus %u: minimized=%{bool}d seat=%{bool}d", args);
}

std::function<void()> WaylandDesktop::focusAhead(const DesktopWindow& window) {
    const auto* t = toplevels_.find(window.id);
    wl_seat* seat = connection_.seat();
    if (!t || !seat) return {};
    // The requests as the model reads now, so that the other thread only sends; a toplevel
    // closed meanwhile is left alone.
    return [handles = toplevels_.handles(), ahead = ahead_, &connection = connection_, seat,
            id = t->id, minimized = t->now.minimized] {
        {
            std::lock_guard lock(handles->mutex);
            auto it = handles->live.find(id);
            if (it == handles->live.end()) return;
            if (minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(it->second);
            zwlr_foreign_toplevel_handle_v1_activate(it->second, seat);
        }
        ahead->sent = id;
        connection.flush();
    };
}

void WaylandDesktop::close(const DesktopWindow& window) {
    const auto* t = toplevels_.find(window.id);
    if (!t) return parts_.sound.beep();
    zwlr_foreign_toplevel_handle_v1_close(t->handle);
    connection_.flush();
}

void WaylandDesktop::hide(std::int32_t pid) {
    const auto* windows = toplevels_.ofApp(pid);
    if (!windows) return;
    for (std::uint32_t id : *windows)
        if (const auto* t = toplevels_.find(id); t && !t->now.minimized && !own(*t))
            zwlr_foreign_toplevel_handle_v1_set_minimized(t->handle);
    connection_.flush();
}

void WaylandDesktop::logLine(LogLevel level, std::string_view format,
                             std::span<const LogArg> args) {
    parts_.log.write(parts_.logSubsystem, kCategory, level, format, args);
}

}  // namespace pennik
