/*
 * Answers login-item calls by the behaviour a test has set, counting failed attempts too, and
 * returns no value on success or the failure text otherwise.
 */
#include "platform/sim/SimLoginItems.h"

namespace pennik {

std::optional<std::string> SimLoginItems::registerItem() {
    ++registrations_;
    switch (behaviour) {
        case Behaviour::works:
            status_ = LoginItemStatus::enabled;
            return std::nullopt;
        case Behaviour::needsApproval:
            status_ = LoginItemStatus::requiresApproval;
            return std::nullopt;
        case Behaviour::fails:
            return failure;
    }
    // Reached only if behaviour holds a value outside the enumeration.
    return failure;
}

std::optional<std::string> SimLoginItems::unregisterItem() {
    ++unregistrations_;
    if (behaviour == Behaviour::fails) return failure;
    status_ = LoginItemStatus::notRegistered;
    return std::nullopt;
}

}  // namespace pennik
