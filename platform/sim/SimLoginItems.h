#pragma once

#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace pennik {

// The main application's login item as the system keeps it. A test picks how
// the system answers a registration.
class SimLoginItems : public LoginItems {
  public:
    enum class Behaviour {
        works,          // register enables, unregister removes
        needsApproval,  // register succeeds, but the item waits for the user's approval
        fails,          // register and unregister fail with `failure`
    };

    LoginItemStatus status() override { return status_; }
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    Behaviour behaviour = Behaviour::works;
    std::string failure = "The operation couldn’t be completed. Operation not permitted";

    // The user approves or removes the item in the system settings.
    void setStatus(LoginItemStatus status) { status_ = status; }
    int registrations() const { return registrations_; }
    int unregistrations() const { return unregistrations_; }

  private:
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    int registrations_ = 0;
    int unregistrations_ = 0;
};

}  // namespace pennik
