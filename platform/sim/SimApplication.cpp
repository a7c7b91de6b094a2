/*
 * Acts as the program's own application object: policy reads and writes go to the desktop's entry
 * for its own process, and policy switches, activations, terminations and reopens append an event
 * stamped with virtual time. policies() and activations() answer by scanning that log.
 */
#include "platform/sim/SimApplication.h"

#include "platform/sim/SimDesktop.h"

namespace pennik {

ActivationPolicy SimApplication::activationPolicy() {
    return desktop_.self().policy;
}

void SimApplication::setActivationPolicy(ActivationPolicy policy) {
    desktop_.self().policy = policy;
    events.push_back({Event::Kind::policy, policy, desktop_.dispatch().now()});
}

void SimApplication::activate() {
    events.push_back({Event::Kind::activate, activationPolicy(), desktop_.dispatch().now()});
    desktop_.activate(desktop_.self());
}

void SimApplication::terminate() {
    events.push_back({Event::Kind::terminate, activationPolicy(), desktop_.dispatch().now()});
    terminated_ = true;
    if (onTerminate) onTerminate();
}

void SimApplication::reopen() {
    events.push_back({Event::Kind::reopen, activationPolicy(), desktop_.dispatch().now()});
    // onReopen_ is read when the queued task runs, so a handler set after reopen() but before the
    // queue gets there is still called.
    desktop_.dispatch().async([this] {
        if (onReopen_) onReopen_();
    });
}

std::vector<ActivationPolicy> SimApplication::policies() const {
    std::vector<ActivationPolicy> out;
    for (const Event& e : events)
        if (e.kind == Event::Kind::policy) out.push_back(e.policy);
    return out;
}

int SimApplication::activations() const {
    int n = 0;
    for (const Event& e : events)
        if (e.kind == Event::Kind::activate) ++n;
    return n;
}

}  // namespace pennik
