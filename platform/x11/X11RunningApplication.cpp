#include "platform/x11/X11RunningApplication.h"

#include "platform/x11/X11Workspace.h"

namespace pennik {

ActivationPolicy X11RunningApplication::activationPolicy() const {
    return workspace_.policy(pid_);
}
bool X11RunningApplication::isHidden() const {
    return workspace_.isHidden(pid_);
}
std::optional<std::string> X11RunningApplication::localizedName() const {
    return workspace_.facts(pid_).name;
}
std::optional<std::string> X11RunningApplication::bundleIdentifier() const {
    return workspace_.facts(pid_).bundleId;
}
std::optional<std::string> X11RunningApplication::executablePath() const {
    return workspace_.facts(pid_).executable;
}
std::optional<Image> X11RunningApplication::icon() const {
    return workspace_.facts(pid_).icon;
}
bool X11RunningApplication::hide() {
    return workspace_.hide(pid_);
}
bool X11RunningApplication::unhide() {
    return workspace_.unhide(pid_);
}
bool X11RunningApplication::activate(std::uint32_t) {
    return workspace_.activate(pid_);
}

}  // namespace pennik
