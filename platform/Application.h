#pragma once

#include <functional>

#include "platform/Workspace.h"

namespace pennik {

// This program's application object (NSApplication). Main thread.
class Application {
  public:
    virtual ~Application() = default;
    virtual ActivationPolicy activationPolicy() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Bring this program to the front (activate(ignoringOtherApps: true)).
    virtual void activate() = 0;
    // The program was launched again while it runs (the reopen request);
    // called on the main thread. Set once by the application delegate.
    virtual void setOnReopen(std::function<void()> handler) = 0;
    // End the event loop; the program then shuts down in order.
    virtual void terminate() = 0;
};

}  // namespace pennik
