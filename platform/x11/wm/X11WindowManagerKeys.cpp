/*
 * Finds out which window manager runs on a display, matches it to an entry of the table, and has
 * that entry read, free or give back key chords. read(), free() and giveBack() each hold mu_
 * throughout, since they share tools_ and the undo store. find() must come before any call to an
 * entry, as it refreshes the process id in tools_. At most one change is in place at a time:
 * free() saves its record, and giveBack() needs that record and clears it once the entry has
 * succeeded.
 */
#include "platform/x11/wm/X11WindowManagerKeys.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ReplyWait.h"
#include "platform/x11/wm/WmCommand.h"
#include "platform/x11/wm/WmTable.h"

namespace pennik {

namespace {

constexpr double kReplyBound = 0.5;
constexpr double kRestartBound = 3.0;
// Together with the bound this sets the pause between checks: 3.0 / 30 is 0.1 seconds. The whole
// wait can be longer, since each check also connects to the server and waits for replies.
constexpr int kRestartChecks = 30;

// An unset variable and an empty one come out the same, and the constructor treats both as not
// given.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

template <class R>
X11Ptr<R> await(xcb_connection_t* c, unsigned int sequence) {
    return X11Ptr<R>(x11Await<R>(c, sequence, kReplyBound));
}

// The 0 is only_if_exists: the server makes the atom if it is not there yet, so XCB_ATOM_NONE here
// means that no reply came.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    auto r = await<xcb_intern_atom_reply_t>(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()).sequence);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Asks for a single 32-bit unit. A missing property replies with format 0, and one of another type
// with no data, so both format and length are checked before the value is read.
std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t a) {
    auto r = await<xcb_get_property_reply_t>(
        c, xcb_get_property(c, 0, w, a, XCB_ATOM_WINDOW, 0, 1).sequence);
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

}  // namespace

// Options left empty fall back to the environment, and an empty table to wmTable(). tools_ must
// have its display and folders before the default runner is made, because the runner takes copies
// of them.
X11WindowManagerKeys::X11WindowManagerKeys(Options options,
                                           std::vector<std::unique_ptr<WmEntry>> table)
    : table_(table.empty() ? wmTable() : std::move(table)), undo_(options.undoPath) {
    tools_.display = options.display.empty() ? env("DISPLAY") : options.display;
    tools_.home = options.home.empty() ? env("HOME") : options.home;
    tools_.configHome = options.configHome;
    if (tools_.configHome.empty()) {
        const std::string xdg = env("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification asks.
        tools_.configHome = !xdg.empty() && xdg[0] == '/' ? xdg : tools_.home + "/.config";
    }
    if (options.run) {
        tools_.run = std::move(options.run);
    } else {
        WmCommand::Environment e{tools_.display, tools_.home, tools_.configHome};
        // Captures e by value, as the runner outlives this constructor. Later changes to the
        // strings in tools_ do not reach it.
        tools_.run = [e](const std::vector<std::string>& argv) { return WmCommand::run(argv, e); };
    }
}

// Opens a connection of its own for each call and closes it before returning. An empty name means
// that the server could not be reached or that no live window manager gave its name; a pid of 0
// means unknown.
X11WindowManagerKeys::Running X11WindowManagerKeys::running() {
    Running out;
    xcb_connection_t* c = xcb_connect(tools_.display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(c);
        return out;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t name = intern(c, "_NET_WM_NAME");
    const xcb_atom_t pid = intern(c, "_NET_WM_PID");
    auto w = windowProperty(c, root, check);
    // A check window left behind by a window manager that is gone names nobody: the
    // live one points at itself.
    if (w && *w != XCB_NONE && windowProperty(c, *w, check) == w) {
        // Takes any property type, as the name may be stored as UTF8_STRING or plain STRING; only
        // format 8 matters. The length is in 4-byte units, so at most 1024 bytes are read.
        auto r = await<xcb_get_property_reply_t>(
            c, xcb_get_property(c, 0, *w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256).sequence);
        if (r && r->format == 8)
            out.name.assign(static_cast<const char*>(xcb_get_property_value(r.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
        auto p = await<xcb_get_property_reply_t>(
            c, xcb_get_property(c, 0, *w, pid, XCB_ATOM_CARDINAL, 0, 1).sequence);
        if (p && p->format == 32 && xcb_get_property_value_length(p.get()) >= 4)
            out.pid =
                static_cast<int>(*static_cast<std::uint32_t*>(xcb_get_property_value(p.get())));
        if (out.pid == 0) {
            // Not every window manager says: the server knows who made the window.
            xcb_res_client_id_spec_t spec{*w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            auto ids = await<xcb_res_query_client_ids_reply_t>(
                c, xcb_res_query_client_ids(c, 1, &spec).sequence);
            if (ids) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
                     xcb_res_client_id_value_next(&it)) {
                    // Each returned value says in its mask what kind of id it is, and may hold no
                    // data, so both are checked before it is read as a pid.
                    if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
                        xcb_res_client_id_value_value_length(it.data) >= 1)
                        out.pid = static_cast<int>(*xcb_res_client_id_value_value(it.data));
                }
            }
        }
    }
    xcb_disconnect(c);
    return out;
}

WmEntry* X11WindowManagerKeys::find(Running& r) {
    r = running();
    // A window manager that restarts to reload (IceWM, JWM, awesome) names nobody for a
    // moment: give it that moment before saying none runs.
    for (int i = 0; i < kRestartChecks && r.name.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kRestartBound / kRestartChecks));
        r = running();
    }
    // Refreshed on each call because a window manager that restarted may have a new process.
    tools_.windowManagerPid = r.pid;
    return r.name.empty() ? nullptr : wmFind(table_, r.name);
}

WindowManagerChords X11WindowManagerKeys::read(std::uint64_t holdFlag,
                                               const std::vector<std::int64_t>& keys) {
    std::lock_guard guard(mu_);
    WindowManagerChords out;
    Running r;
    WmEntry* entry = find(r);
    // Without an entry the name the server reported is still passed on, and bound and canFree keep
    // their defaults.
    out.windowManager = entry ? std::string(entry->name()) : r.name;
    if (entry) {
        out.bound = entry->bound(WmChords::from(holdFlag, keys), tools_);
        out.canFree = entry->canFree();
    }
    // Looked up whatever runs now, so a change made under another window manager is still
    // reported.
    if (auto undo = undo_.load()) {
        out.freedByUs = true;
        out.changed = undo->what;
    }
    return out;
}

WindowManagerKeys::Outcome X11WindowManagerKeys::free(std::uint64_t holdFlag,
                                                      const std::vector<std::int64_t>& keys) {
    std::lock_guard guard(mu_);
    // The store holds a single record: saving a second change would overwrite the first and lose
    // the way to undo it.
    if (auto kept = undo_.load())
        return {false, "a change is already in place (" + kept->what + "): give it back first"};
    Running r;
    WmEntry* entry = find(r);
    if (!entry)
        return {false, r.name.empty() ? "no window manager says who it is"
                                      : r.name + " is not one this program knows how to change"};
    WmUndo undo;
    const WmEntry::Done done = entry->free(WmChords::from(holdFlag, keys), tools_, undo);
    if (!done.ok) return {false, done.what};
    // Success with no items recorded means there is nothing to undo. Saving no record keeps it
    // from blocking a later free().
    if (undo.items.empty()) return {true, done.what};
    // Set here rather than left to the entry: giveBack() compares this name, and decode() refuses
    // a record without it.
    undo.windowManager = std::string(entry->name());
    if (undo.what.empty()) undo.what = done.what;
    std::string why;
    if (!undo_.save(undo, &why)) {
        // A change we could not give back later is a change we do not make.
        entry->giveBack(undo, tools_);
        return {false, "cannot keep the change (" + why + "): nothing was changed"};
    }
    return {true, undo.what};
}

WindowManagerKeys::Outcome X11WindowManagerKeys::giveBack() {
    std::lock_guard guard(mu_);
    // Loaded before find(), so with nothing kept the answer comes without the restart wait.
    auto undo = undo_.load();
    if (!undo) return {false, "nothing to give back"};
    Running r;
    WmEntry* entry = find(r);
    // The items are pairs whose meaning belongs to the entry that wrote them, so another entry
    // must not be given them. The record stays in the store until the right window manager runs
    // again.
    if (!entry || entry->name() != undo->windowManager) {
        const std::string now = entry ? std::string(entry->name()) : r.name;
        return {false, "the change was made in " + undo->windowManager + ", and " +
                           (now.empty() ? std::string("no window manager") : now) +
                           " runs now: give it back under " + undo->windowManager};
    }
    const WmEntry::Done done = entry->giveBack(*undo, tools_);
    // Returns before clear(), so the record is still there for another try.
    if (!done.ok) return {false, done.what};
    undo_.clear();
    return {true, done.what.empty() ? undo->what : done.what};
}

}  // namespace pennik
