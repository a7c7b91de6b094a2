#pragma once

#include <functional>
#include <vector>

#include "platform/Application.h"

namespace pennik {

class SimDesktop;

// The program's application object on the simulated desktop. Its activation
// policy is the policy of the desktop's own process, so the Dock and the
// workspace see each switch; every call is recorded.
class SimApplication : public Application {
  public:
    struct Event {
        enum class Kind { policy, activate, reopen, terminate };
        Kind kind;
        ActivationPolicy policy;  // for policy
        double time;              // virtual
    };

    explicit SimApplication(SimDesktop& desktop) : desktop_(desktop) {}

    ActivationPolicy activationPolicy() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override;
    void setOnReopen(std::function<void()> handler) override { onReopen_ = std::move(handler); }
    void terminate() override;

    // The user launches the program again while it runs: the handler runs on
    // the main queue.
    void reopen();

    std::vector<Event> events;
    std::vector<ActivationPolicy> policies() const;  // each switch, in order
    int activations() const;
    bool terminated() const { return terminated_; }
    // What ending the event loop means where the simulation runs inside a real one.
    std::function<void()> onTerminate;

  private:
    SimDesktop& desktop_;
    std::function<void()> onReopen_;
    bool terminated_ = false;
};

}  // namespace pennik
