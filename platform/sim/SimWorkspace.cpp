/*
 * Answers workspace queries from the simulated desktop and passes its notifications on to
 * observers. Queries, registration and openURL first require the main thread. Observers are kept
 * in order of registration, and post() queues one job for each whose name matches, so handlers run
 * from the dispatch queue.
 */
#include "platform/sim/SimWorkspace.h"

#include "platform/sim/SimDesktop.h"

namespace pennik {

std::vector<RunningApp> SimWorkspace::runningApplications() {
    desktop_.dispatch_.requireMain("NSWorkspace runningApplications");
    std::vector<RunningApp> out;
    for (SimApp* app : desktop_.running()) out.push_back(app->handle());
    return out;
}

RunningApp SimWorkspace::frontmostApplication() {
    desktop_.dispatch_.requireMain("NSWorkspace frontmostApplication");
    SimApp* app = desktop_.frontmost();
    return app ? app->handle() : nullptr;
}

RunningApp SimWorkspace::runningApplication(std::int32_t pid) {
    desktop_.dispatch_.requireMain("runningApplicationWithProcessIdentifier:");
    SimApp* app = desktop_.app(pid);
    return app ? app->handle() : nullptr;
}

void SimWorkspace::addObserver(const std::string& name,
                               std::function<void(const WorkspaceNotification&)> handler) {
    desktop_.dispatch_.requireMain("NSWorkspace addObserver");
    observers_.emplace_back(name, std::move(handler));
}

bool SimWorkspace::openURL(const std::string& url) {
    desktop_.dispatch_.requireMain("NSWorkspace openURL");
    // Nothing is opened: the request is recorded and success reported, whatever the text.
    desktop_.record({.kind = SimRequest::Kind::openURL, .text = url});
    return true;
}

void SimWorkspace::post(const WorkspaceNotification& notification) {
    // Each job holds its own copies of the handler and the notification, so it needs neither the
    // observer list nor the caller's argument when it runs.
    for (auto& [name, handler] : observers_)
        if (name == notification.name)
            desktop_.dispatch_.async([handler, notification] { handler(notification); });
}

}  // namespace pennik
