#pragma once

#include <functional>

#include "platform/Application.h"
#include "platform/Log.h"

namespace pennik {

// This program's application object on the Linux desktops (X11 and Wayland).
//
// One copy per user and display is the shell's business (its reopen channel,
// which works the same on every backend), so no reopen request comes from
// here. The activation policy is kept and
// reported (X has no dock icon to show or hide); activate() asks nothing of
// the window manager (the program's panel never takes the focus) and says so
// in the debug log. terminate() ends the event loop through the hook main
// gives. Main thread.
class LinuxApplication : public Application {
  public:
    explicit LinuxApplication(Log& log);
    LinuxApplication(const LinuxApplication&) = delete;
    LinuxApplication& operator=(const LinuxApplication&) = delete;

    ActivationPolicy activationPolicy() override { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override;
    void setOnReopen(std::function<void()>) override {}  // never asked here: see above
    void terminate() override;

    // What terminate() does (the event loop's quit); set by main.
    void setOnTerminate(std::function<void()> quit) { onTerminate_ = std::move(quit); }

  private:
    Log& log_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::function<void()> onTerminate_;
};

}  // namespace pennik
