/*
 * Keeps the last grab round's end and outcome, from which it derives the next one's time.
 */
#include "platform/x11/GrabRetry.h"

#include <algorithm>

namespace pennik {

void GrabRetry::roundDone(double now, bool refused) {
    last_ = now;
    refused_ = refused;
    askedAt_.reset();
}

void GrabRetry::ask(double now) {
    if (!askedAt_) askedAt_ = now;
}

std::optional<double> GrabRetry::due() const {
    if (!refused_) return std::nullopt;
    const double periodic = last_ + kInterval;
    if (!askedAt_) return periodic;
    // Last round at 10: news at 10.1 gives 10.3, at 10.9 still 11.
    return std::min(periodic, std::max(*askedAt_, last_) + kSettle);
}

}  // namespace pennik
