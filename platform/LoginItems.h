#pragma once

#include <optional>
#include <string>

namespace pennik {

// SMAppService.Status, numbered as the platform numbers it.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// The main application's login item (SMAppService.mainAppService).
// Main thread.
class LoginItems {
  public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() = 0;
    // register() / unregister(): nothing on success, else the error's
    // localized description.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
};

}  // namespace pennik
