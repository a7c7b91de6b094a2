/*
 * Builds the window list and the display geometry afresh from the simulated desktop on each call,
 * keeping no state of its own. A list runs front to back: the Dock's show-desktop window if there
 * is one, the application windows by layer, then one desktop picture per display. Values a test
 * planted on a window are applied last, so they override what was computed.
 */
#include "platform/sim/SimWindowServer.h"

#include <algorithm>

#include "platform/sim/SimDesktop.h"

namespace pennik {

namespace {

void entry(WindowInfo& out, std::uint32_t number, std::int32_t pid,
           const std::optional<std::string>& owner, std::int64_t layer, double alpha,
           const Rect& bounds, bool onScreen) {
    out.beginEntry();
    out.setInteger(kCGWindowNumber, number);
    out.setInteger(kCGWindowOwnerPID, pid);
    if (owner) out.setText(kCGWindowOwnerName, *owner);
    out.setInteger(kCGWindowLayer, layer);
    out.setNumber(kCGWindowAlpha, alpha);
    out.setRect(kCGWindowBounds, bounds);
    out.setInteger("kCGWindowSharingState", 1);
    out.setInteger("kCGWindowStoreType", 1);
    if (onScreen) out.setBool("kCGWindowIsOnscreen", true);
}

}  // namespace

std::optional<WindowInfo> SimWindowServer::copyWindowInfo(std::uint32_t options,
                                                          std::uint32_t /*relativeToWindow*/) {
    SimDesktop& d = desktop_;
    if (d.settings.windowListFails) return std::nullopt;
    const bool onScreenOnly = options & kCGWindowListOptionOnScreenOnly;
    const bool noDesktop = options & kCGWindowListExcludeDesktopElements;

    // Front to back: higher layers above lower ones, the stacking order within a layer.
    std::vector<SimWindow*> order;
    // Each number in the stack must resolve to a window, since the sort and the loop below read
    // through the pointers unchecked.
    order.reserve(d.stack_.size());
    for (WindowId id : d.stack_) order.push_back(d.findWindow(id));
    // The sort has to be stable, or windows of one layer would lose their stacking order: A on
    // layer 0, B on 3 and C on 0 become B, A, C.
    std::stable_sort(order.begin(), order.end(),
                     [](SimWindow* a, SimWindow* b) { return a->layer > b->layer; });

    WindowInfo out;
    // Five windows on two displays reserve 8 entries, one of them for the show-desktop window.
    out.reserve(order.size() + 1 + d.displays_.size(), 9);
    std::optional<std::string> dock = std::string("Dock");
    if (d.showingDesktop_ && !d.displays_.empty())
        entry(out, kShowDesktopWindow, SimDesktop::kDockPid, dock, 18, 1,
              d.displays_.front().spec.bounds, true);
    for (SimWindow* w : order) {
        const bool visible = d.windowOnScreen(*w);
        if (onScreenOnly && !visible) continue;
        SimApp* app = d.app(w->pid());
        entry(out, w->id(), w->pid(), app ? app->name : std::nullopt, w->layer, w->alpha,
              d.listedBounds(*w), visible);
        // Titles of other processes' windows need the screen-recording permission.
        if (d.settings.screenRecording || w->pid() == SimDesktop::kSelfPid)
            out.setText(kCGWindowName, w->title);
        // Comes after the standard keys, so that a planted value can replace or remove one of
        // them.
        for (auto& [key, value] : w->listValues) out.set(key, value);
    }
    if (!noDesktop) {
        // Pictures are numbered in display order: two displays give 30 and 31.
        std::uint32_t number = kFirstDesktopPicture;
        for (auto& display : d.displays_)
            entry(out, number++, SimDesktop::kDockPid, dock, SimDesktop::kDesktopLayer, 1,
                  display.spec.bounds, true);
    }
    return out;
}

std::vector<CGDirectDisplayID> SimWindowServer::activeDisplayList(std::uint32_t max) {
    std::vector<CGDirectDisplayID> out;
    for (auto& display : desktop_.displays_) {
        // Checked before adding, so a max of 0 gives an empty list.
        if (out.size() >= max) break;
        out.push_back(display.id);
    }
    return out;
}

Rect SimWindowServer::displayBounds(CGDirectDisplayID id) {
    auto* display = desktop_.display(id);
    // An unknown display gives a default Rect, not an error.
    return display ? display->spec.bounds : Rect();
}

}  // namespace pennik
