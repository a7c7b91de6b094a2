#include "platform/linux/LinuxApplication.h"

#include <array>

namespace pennik {

namespace {

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "app";

}  // namespace

LinuxApplication::LinuxApplication(Log& log) : log_(log) {}

void LinuxApplication::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
}

void LinuxApplication::activate() {
    // The panel never takes the focus, and the settings window is raised by
    // the toolkit when shown: nothing to ask the window manager for.
    const std::array<LogArg, 0> none{};
    log_.write(kSubsystem, kCategory, LogLevel::debug, "activate: nothing to do on this desktop",
               none);
}

void LinuxApplication::terminate() {
    if (onTerminate_) onTerminate_();
}

}  // namespace pennik
