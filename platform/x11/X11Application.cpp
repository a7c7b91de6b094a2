#include "platform/x11/X11Application.h"

#include <array>

namespace pennik {

namespace {

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "app";

}  // namespace

X11Application::X11Application(Log& log) : log_(log) {}

void X11Application::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
}

void X11Application::activate() {
    // The panel never takes the focus, and the settings window is raised by
    // the toolkit when shown: nothing to ask the window manager for.
    const std::array<LogArg, 0> none{};
    log_.write(kSubsystem, kCategory, LogLevel::debug, "activate: nothing to do on X11", none);
}

void X11Application::terminate() {
    if (onTerminate_) onTerminate_();
}

}  // namespace pennik
