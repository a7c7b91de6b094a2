/*
 * Forwards to the simulated application while the weak liveness token holds, and gives a fixed
 * answer afterwards: -1, prohibited, false or no value. Hide, unhide and activate requests are
 * recorded with the desktop before they take effect. Hiding and unhiding are then queued with a
 * delay, while activation is passed on at once.
 */
#include "platform/sim/SimRunningApplication.h"

#include "platform/sim/SimDesktop.h"

namespace pennik {

std::int32_t SimRunningApplication::processIdentifier() const {
    return alive() ? app_->pid() : -1;
}

ActivationPolicy SimRunningApplication::activationPolicy() const {
    return alive() ? app_->policy : ActivationPolicy::prohibited;
}

bool SimRunningApplication::isHidden() const {
    return alive() && app_->hidden();
}

std::optional<std::string> SimRunningApplication::localizedName() const {
    return alive() ? app_->name : std::nullopt;
}

std::optional<std::string> SimRunningApplication::bundleIdentifier() const {
    return alive() ? app_->bundleId : std::nullopt;
}

std::optional<std::string> SimRunningApplication::executablePath() const {
    return alive() ? app_->executable : std::nullopt;
}

std::optional<Image> SimRunningApplication::icon() const {
    return alive() ? app_->icon : std::nullopt;
}

bool SimRunningApplication::setHidden(bool hidden) {
    if (!alive()) return false;
    // A live handle can still belong to an application that no longer runs. Such a request is
    // recorded with result 1 and then refused.
    const bool ok = app_->running();
    desktop_->record({.kind = hidden ? SimRequest::Kind::hide : SimRequest::Kind::unhide,
                      .pid = app_->pid(),
                      .result = ok ? 0 : 1});
    if (!ok) return false;
    // The delayed call captures these pointers instead of this, so the handle itself may be
    // destroyed before the latency is over.
    SimDesktop* desktop = desktop_;
    SimApp* app = app_;
    // The application takes its time to leave (or come back to) the screen.
    desktop_->dispatch_.later(desktop_->settings.hideLatency,
                              [desktop, app, hidden] { desktop->doSetHidden(*app, hidden); });
    return true;
}

bool SimRunningApplication::hide() {
    return setHidden(true);
}
bool SimRunningApplication::unhide() {
    return setHidden(false);
}

bool SimRunningApplication::activate(std::uint32_t options) {
    if (!alive()) return false;
    const bool ok = app_->running();
    desktop_->record({.kind = SimRequest::Kind::activate,
                      .pid = app_->pid(),
                      .options = options,
                      .result = ok ? 0 : 1});
    if (ok) desktop_->doActivate(*app_, std::nullopt);
    return ok;
}

}  // namespace pennik
