/*
 * Turns the compositor's toplevel events into a model that can be searched by id, application and
 * recency. The listeners pass each event on by id; title, app id, states, outputs and parent
 * gather in a toplevel's next state, and done() copies that to now, updates the indexes and calls
 * onChanged. closed() takes a toplevel out of the indexes again. This all belongs to the main
 * thread, except the table of live handles, which another thread may use under its mutex.
 */
#include "platform/wayland/WaylandToplevels.h"

#include <wayland/wlr-foreign-toplevel-client.h>

#include <algorithm>

#include "platform/wayland/WaylandConnection.h"

namespace pennik {

namespace {

// The pointer was registered by toplevel() and aims into toplevels_. An unordered_map keeps its
// elements in place when it grows, so it holds until closed() erases the entry.
WaylandToplevels::Toplevel* dataOf(void* data) {
    return static_cast<WaylandToplevels::Toplevel*>(data);
}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    .title = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                const char* title) { dataOf(data)->owner->title(dataOf(data)->id, title); },
    .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                 const char* appId) { dataOf(data)->owner->appId(dataOf(data)->id, appId); },
    .output_enter =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
            dataOf(data)->owner->outputEnter(dataOf(data)->id, output);
        },
    .output_leave =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
            dataOf(data)->owner->outputLeave(dataOf(data)->id, output);
        },
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            // The array's size is in bytes: 8 bytes are two states.
            const auto* first = static_cast<const std::uint32_t*>(states->data);
            dataOf(data)->owner->state(dataOf(data)->id,
                                       std::span(first, states->size / sizeof(std::uint32_t)));
        },
    .done = [](void* data,
               zwlr_foreign_toplevel_handle_v1*) { dataOf(data)->owner->done(dataOf(data)->id); },
    .closed =
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            // This erases the toplevel that data points to, so nothing may touch data after the
            // call.
            dataOf(data)->owner->closed(dataOf(data)->id);
        },
    .parent =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) {
            // A null parent, or a handle this model does not listen to, becomes 0, the id for
            // none.
            const WaylandToplevels::Toplevel* p = WaylandToplevels::of(parent);
            dataOf(data)->owner->parent(dataOf(data)->id, p ? p->id : 0);
        },
};

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
    .toplevel =
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            static_cast<WaylandToplevels*>(data)->toplevel(handle);
        },
    .finished =
        [](void* data, zwlr_foreign_toplevel_manager_v1*) {
            static_cast<WaylandToplevels*>(data)->finished();
        },
};

}  // namespace

// The lock keeps a request on another thread from using a handle while it is destroyed. The table
// is shared and may outlive this object, so it is emptied for whoever still holds it.
WaylandToplevels::~WaylandToplevels() {
    std::lock_guard lock(handles_->mutex);
    for (auto& [id, t] : toplevels_)
        if (t.handle) zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    handles_->live.clear();
    // The manager is the connection's to destroy.
}

bool WaylandToplevels::connect(WaylandConnection& connection) {
    manager_ = connection.toplevelManager();
    if (!manager_) return false;
    // The listener keeps this address, so the model has to stay alive and in place while the
    // connection dispatches.
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
    connection.flush();
    return true;
}

std::uint32_t WaylandToplevels::toplevel(zwlr_foreign_toplevel_handle_v1* handle) {
    const std::uint32_t id = nextId_++;
    // 0 means no toplevel in parent and activated_, so the count goes from 4294967295 on to 1.
    if (nextId_ == 0) nextId_ = 1;
    Toplevel& t = toplevels_[id];
    t.owner = this;
    t.id = id;
    t.handle = handle;
    if (handle) {
        // Attached inside the event that brings the handle, because libwayland drops events for an
        // object without a listener.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, &t);
        std::lock_guard lock(handles_->mutex);
        handles_->live[id] = handle;
    }
    return id;
}

// Finds toplevels still waiting for their first done too, since the events that fill them need
// them; find() hides those from callers.
WaylandToplevels::Toplevel* WaylandToplevels::get(std::uint32_t id) {
    auto it = toplevels_.find(id);
    return it == toplevels_.end() ? nullptr : &it->second;
}

const WaylandToplevels::Toplevel* WaylandToplevels::find(std::uint32_t id) const {
    auto it = toplevels_.find(id);
    return it == toplevels_.end() || !it->second.shown ? nullptr : &it->second;
}

// The user data can be cast to a Toplevel only after the listener has shown that this model set
// it.
const WaylandToplevels::Toplevel* WaylandToplevels::of(zwlr_foreign_toplevel_handle_v1* handle) {
    if (!handle) return nullptr;
    // Only handles this model listens to carry its listener.
    if (wl_proxy_get_listener(reinterpret_cast<wl_proxy*>(handle)) !=
        reinterpret_cast<const void*>(&kHandleListener))
        return nullptr;
    return static_cast<const Toplevel*>(zwlr_foreign_toplevel_handle_v1_get_user_data(handle));
}

void WaylandToplevels::title(std::uint32_t id, const char* title) {
    if (Toplevel* t = get(id)) t->next.title = title ? title : "";
}

void WaylandToplevels::appId(std::uint32_t id, const char* appId) {
    if (Toplevel* t = get(id)) t->next.appId = appId ? appId : "";
}

void WaylandToplevels::state(std::uint32_t id, std::span<const std::uint32_t> states) {
    Toplevel* t = get(id);
    if (!t) return;
    State& s = t->next;
    // Each event carries the full set of states, so the flags start from false: activated and
    // maximized followed by maximized alone clears activated.
    s.minimized = s.activated = s.maximized = s.fullscreen = false;
    for (std::uint32_t v : states) {
        switch (v) {
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED:
                s.minimized = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED:
                s.activated = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED:
                s.maximized = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN:
                s.fullscreen = true;
                break;
            default:
                break;  // a state of a later version
        }
    }
}

void WaylandToplevels::outputEnter(std::uint32_t id, wl_output* output) {
    Toplevel* t = get(id);
    if (!t) return;
    auto& outputs = t->next.outputs;
    // Entering twice counts once, and the order is kept because activatedOutput() takes the first.
    if (std::find(outputs.begin(), outputs.end(), output) == outputs.end())
        outputs.push_back(output);
}

void WaylandToplevels::outputLeave(std::uint32_t id, wl_output* output) {
    if (Toplevel* t = get(id)) std::erase(t->next.outputs, output);
}

void WaylandToplevels::parent(std::uint32_t id, std::uint32_t parent) {
    if (Toplevel* t = get(id)) t->next.parent = parent;
}

// The first new app id gets 1073741824, the next 1073741825, and a known one its old number again.
// Names stay in appNumbers_ after their last window closes, so an application that returns keeps
// its number.
std::int32_t WaylandToplevels::numberFor(const Toplevel& t) {
    auto take = [this] {
        const std::int32_t n = nextApp_;
        // Starts again at the first number, since adding to INT32_MAX would overflow a signed
        // integer.
        nextApp_ = nextApp_ == INT32_MAX ? kFirstAppNumber : nextApp_ + 1;
        return n;
    };
    // An empty string in appIds_ marks a number given to a single toplevel without an app id.
    if (t.now.appId.empty()) {
        // Its own application, kept while it has no app id.
        if (t.app && appIds_.count(t.app) && appIds_[t.app].empty()) return t.app;
        const std::int32_t n = take();
        appIds_[n] = std::string();
        return n;
    }
    auto [it, added] = appNumbers_.try_emplace(t.now.appId, 0);
    if (added) {
        it->second = take();
        appIds_[it->second] = t.now.appId;
    }
    return it->second;
}

// The old stamp must go first, or the toplevel would stand in the recency twice. Stamps do not
// collide, because top_ only rises and bottom_ only falls; both step away from 0 before use, which
// leaves 0 for not placed yet.
void WaylandToplevels::place(Toplevel& t, std::int64_t stamp) {
    if (t.stamp) recency_.erase(t.stamp);
    t.stamp = stamp;
    recency_.emplace(stamp, t.id);
}

void WaylandToplevels::done(std::uint32_t id) {
    Toplevel* t = get(id);
    if (!t) return;
    const bool first = !t->shown;
    // A done that changes nothing counts no batch and calls nobody.
    if (!first && t->next == t->now) return;
    // The old activation and app id are read before the next line but one overwrites them.
    const bool wasActive = t->shown && t->now.activated;
    const std::string oldAppId = t->now.appId;
    t->now = t->next;
    Changes changes;
    changes.any = true;
    ++batches_;
    if (first) {
        t->shown = true;
        t->arrival = batches_;
        ++shownCount_;
        // The compositor tells those it had before we came newest first (wlroots keeps its
        // list so): each goes behind the ones told before it. Later ones go to the front.
        place(*t, started_ ? ++top_ : --bottom_);
        changes.appeared = id;
    }
    if (first || oldAppId != t->now.appId) {
        const std::int32_t before = t->app;
        t->app = numberFor(*t);
        if (before != t->app) {
            // Moves the toplevel out of its former application. A number without an app id is
            // forgotten with its only toplevel, while a named one stays known.
            if (before) {
                auto& set = byApp_[before];
                set.erase(id);
                if (set.empty()) {
                    byApp_.erase(before);
                    if (auto a = appIds_.find(before); a != appIds_.end() && a->second.empty())
                        appIds_.erase(a);
                }
            }
            byApp_[t->app].insert(id);
        }
    }
    // Only the change to activated moves a toplevel. If B's done comes before A's when the focus
    // goes from A to B, activated_ is already B and A's done leaves it alone; in the other order
    // it is 0 in between.
    if (t->now.activated && !wasActive) {
        activated_ = id;
        // Before markStart(), A, B and C told in that order with B activated end at stamps -1, 1
        // and -3, so the recency reads B, A, C.
        place(*t, ++top_);
        changes.activated = id;
    } else if (!t->now.activated && activated_ == id) {
        activated_ = 0;
    }
    // Comes last, so that the callback finds the indexes already up to date.
    if (onChanged) onChanged(changes);
}

void WaylandToplevels::closed(std::uint32_t id) {
    auto it = toplevels_.find(id);
    if (it == toplevels_.end()) return;
    Toplevel& t = it->second;
    if (t.handle) {
        // The handle leaves the table and is destroyed under one lock, so another thread either
        // finds it alive or does not find it.
        std::lock_guard lock(handles_->mutex);
        handles_->live.erase(id);
        zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    }
    // Copied out, because the entry is erased before they are last needed.
    const bool shown = t.shown;
    const std::int32_t app = t.app;
    if (t.stamp) recency_.erase(t.stamp);
    Changes changes;
    // 0 when no done ever came, and then no application holds this toplevel.
    if (app) {
        auto a = byApp_.find(app);
        if (a != byApp_.end()) {
            a->second.erase(id);
            if (a->second.empty()) {
                byApp_.erase(a);
                changes.goneApp = app;
                if (auto n = appIds_.find(app); n != appIds_.end() && n->second.empty())
                    appIds_.erase(n);
            }
        }
    }
    if (activated_ == id) activated_ = 0;
    if (shown) --shownCount_;
    toplevels_.erase(it);
    // Children name a parent that is gone: they stand alone from here on. The protocol
    // sends them a parent event of its own; nothing to walk here.
    if (!shown) return;
    // Reached only by a toplevel that had been shown; one closed before its first done goes
    // unreported.
    ++batches_;
    changes.gone = id;
    changes.any = true;
    if (onChanged) onChanged(changes);
}

// Toplevels already known stay in the model and are still removed one by one through closed().
void WaylandToplevels::finished() {
    // No more toplevels will come; the manager is the connection's to destroy.
    finished_ = true;
    manager_ = nullptr;
}

// Also turns the placing of newcomers from the back to the front. One still waiting for its first
// done gets its arrival from that done and so counts as new.
void WaylandToplevels::markStart() {
    started_ = true;
    for (auto& [id, t] : toplevels_) t.arrival = 0;
}

// The map sorts larger stamps first. visit must not call used() or sentBack(), which would change
// the map during the walk.
void WaylandToplevels::eachByRecency(const std::function<bool(const Toplevel&)>& visit) const {
    for (const auto& [stamp, id] : recency_) {
        auto it = toplevels_.find(id);
        if (it != toplevels_.end() && !visit(it->second)) return;
    }
}

// The pointer lasts only until the application's last toplevel leaves, so it should not be kept
// across events.
const std::unordered_set<std::uint32_t>* WaylandToplevels::ofApp(std::int32_t app) const {
    auto it = byApp_.find(app);
    return it == byApp_.end() ? nullptr : &it->second;
}

// No value means an unknown number; an empty string means a known one without an app id.
std::optional<std::string> WaylandToplevels::appIdOf(std::int32_t app) const {
    auto it = appIds_.find(app);
    if (it == appIds_.end()) return std::nullopt;
    return it->second;
}

wl_output* WaylandToplevels::activatedOutput() const {
    // No toplevel has id 0, so this finds nothing while none is activated.
    const Toplevel* t = find(activated_);
    return t && !t->now.outputs.empty() ? t->now.outputs.front() : nullptr;
}

// Changes the order alone: activated_ stays as it is until the compositor reports it, and
// onChanged is not called. A toplevel not shown yet is left out, which keeps it from being visited
// early.
void WaylandToplevels::used(std::uint32_t id) {
    Toplevel* t = get(id);
    if (t && t->shown) place(*t, ++top_);
}

void WaylandToplevels::sentBack(std::uint32_t id) {
    Toplevel* t = get(id);
    // A stamp below all earlier ones, so the last toplevel sent back stands last.
    if (t && t->shown) place(*t, --bottom_);
}

}  // namespace pennik
