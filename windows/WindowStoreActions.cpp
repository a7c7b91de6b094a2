/*
 * Carries out the user's actions on windows and applications. The store's own records change at
 * once on the main thread, while the Accessibility writes, which can block on a slow application,
 * run in background jobs that work on copies. Focusing and closing then come back to the main
 * thread through a task guarded by the store's lifetime and rescan the application, so the store
 * learns the outcome from a fresh read and not from the action itself.
 */
#include <utility>

#include "windows/WindowStore.h"

namespace pennik {

namespace {

// An application element bounded by the messaging time-out, for one write.
void writeApplication(Accessibility& ax, std::int32_t pid, const char* attribute, bool value) {
    AXUIElement app = ax.createApplication(pid);
    if (!app) return;
    // Set before the write, so that an application that does not answer holds the job for about
    // 0.6 seconds and no longer.
    ax.setMessagingTimeout(app, WindowStore::kMessagingTimeout);
    ax.setAttributeValue(app, attribute, AXValue(value));
}

}  // namespace

void WindowStore::focus(const WindowItem& item) {
    // Done before the job starts, because the later check compares the head of this order with the
    // window asked for.
    recency_.used(item.id);

    // Back from open-alone: only the chosen window of a hidden application is
    // to reappear, so its other parked windows go to the Dock first.
    std::vector<AXUIElement> parkedSiblings;
    // Both questions must come before the parked mark and the quietly-hidden mark are erased
    // below. With 4, 5 and 6 parked in a hidden application, opening 5 sends 4 and 6 to the Dock;
    // those two keep their parked marks.
    if (parked_.count(item.id) && isHidden(item.pid))
        if (auto own = idsOf_.find(item.pid); own != idsOf_.end())
            for (std::uint32_t id : own->second) {
                const WindowItem& window = items_.at(id);
                if (id != item.id && !window.minimized && parked_.count(id) && window.element)
                    parkedSiblings.push_back(window.element);
            }
    parked_.erase(item.id);

    if (item.pid == platform_.process.processIdentifier()) {
        if (showSettingsWindow) showSettingsWindow();
        return;
    }
    RunningApp app = running(item.pid);
    // Remembers that the application was hidden through Accessibility, since that must be undone
    // by the same attribute and not by unhide().
    const bool wasQuiet = quietlyHidden_.erase(item.pid) > 0;

    // Runs about a quarter of a second after the window was brought forward. If the user picks A
    // and then B in that time, A's check finds B at the head and does not pull A back.
    auto check = lifetime_.guard([this, item, app] {
        RunningApp front = platform_.workspace.frontmostApplication();
        if (front && front->processIdentifier() == item.pid) {
            scan(item.pid);
            return;
        }
        // Only the latest focus request tries again.
        if (!recency_.ids.empty() && recency_.ids.front() == item.id) {
            log_.notice("second try for %d", item.pid);
            if (app) app->activate(0);
        }
        scan(item.pid);
    });
    Accessibility& ax = platform_.accessibility;
    SystemCalls& calls = calls_;
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QoS::userInteractive,
                        [&ax, &calls, &dispatch, parkedSiblings = std::move(parkedSiblings),
                         wasQuiet, item, app, check] {
                            // The siblings are minimized while the application is still hidden;
                            // after the unhide they would show up beside the chosen window.
                            for (const AXUIElement& sibling : parkedSiblings)
                                ax.setAttributeValue(sibling, "AXMinimized", AXValue(true));
                            if (wasQuiet) writeApplication(ax, item.pid, "AXHidden", false);
                            if (app && app->isHidden()) app->unhide();
                            if (item.minimized && item.element)
                                ax.setAttributeValue(item.element, "AXMinimized", AXValue(false));
                            // This call's answer decides the fallback below, which brings the
                            // whole application to the front when it failed.
                            const bool ok = calls.bringForward(item.pid, item.id);
                            if (item.element) {
                                ax.setAttributeValue(item.element, "AXMain", AXValue(true));
                                ax.performAction(item.element, "AXRaise");
                            }
                            if (!ok) writeApplication(ax, item.pid, "AXFrontmost", true);
                            // Gives the application time to come forward before the check; waiting
                            // here leaves the main thread free.
                            dispatch.sleep(0.25);
                            dispatch.async(check);
                        });
}

void WindowStore::close(const WindowItem& item) {
    // Without an element there is no close button to press, so a beep is the whole answer.
    if (!item.element) {
        platform_.sound.beep();
        return;
    }
    const std::int32_t pid = item.pid;
    // `closed` says only that the press was accepted, not that the window is gone. The rescans run
    // in either case, and each is guarded on its own because the store may end before the last
    // one, a second later.
    auto done = lifetime_.guard([this, pid](bool closed) {
        if (!closed) platform_.sound.beep();
        // The window leaves through the rescans; applications take their time.
        for (double delay : {0.1, 0.4, 1.0})
            platform_.dispatch.after(delay, lifetime_.guard([this, pid] { scan(pid); }));
    });
    Accessibility& ax = platform_.accessibility;
    Dispatch& dispatch = platform_.dispatch;
    dispatch.background(QoS::userInitiated, [&ax, &dispatch, element = item.element, done] {
        AXValue button;
        ax.copyAttributeValue(element, "AXCloseButton", button);
        bool closed = false;
        // If no button element came back, `closed` stays false and the user hears the beep.
        if (button.isElement())
            closed = ax.performAction(*button.get<AXUIElement>(), "AXPress") == kAXErrorSuccess;
        dispatch.async([done, closed] { done(closed); });
    });
}

void WindowStore::hide(const RunningApp& app) {
    if (!app) return;
    if (app->activationPolicy() == ActivationPolicy::regular) {
        app->hide();
        return;
    }
    const std::int32_t pid = app->processIdentifier();
    // Recorded before the write has run, so isHidden() answers true from here on; focus() takes
    // the mark away again.
    quietlyHidden_.insert(pid);
    Accessibility& ax = platform_.accessibility;
    platform_.dispatch.background(QoS::userInteractive,
                                  [&ax, pid] { writeApplication(ax, pid, "AXHidden", true); });
}

bool WindowStore::isHidden(std::int32_t pid) const {
    // Applications hidden through Accessibility are known by this mark; the others are asked
    // directly, and an unwatched process counts as not hidden.
    if (quietlyHidden_.count(pid)) return true;
    auto found = apps_.find(pid);
    return found != apps_.end() && found->second->running && found->second->running->isHidden();
}

std::string WindowStore::appName(std::int32_t pid) const {
    auto found = apps_.find(pid);
    if (found == apps_.end() || !found->second->running) return {};
    return found->second->running->localizedName().value_or("");
}

std::optional<Image> WindowStore::icon(std::int32_t pid) const {
    auto found = apps_.find(pid);
    if (found == apps_.end()) return std::nullopt;
    return found->second->icon;
}

}  // namespace pennik
