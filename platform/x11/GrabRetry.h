#pragma once

#include <optional>

namespace pennik {

// When the key tap next tries the chords another client holds. A window
// manager that keeps its own Alt+Tab must not cost more than one grab round
// a second, and nothing at all once every chord is held. News that the
// window manager reloaded (or that the user freed the binding through us)
// is worth a round sooner: a moment after the first news, so that a burst
// of it is one round and the window manager has let go by then.
// Times are seconds on any monotonic clock, given by the caller.
class GrabRetry {
  public:
    static constexpr double kInterval = 1.0;  // between rounds nobody asked for
    static constexpr double kSettle = 0.2;    // after news, and after the last round

    // A grab round ended at `now`; `refused`: some chord is still held elsewhere.
    void roundDone(double now, bool refused);
    // News at `now`: the window manager reloaded, or the chords were freed.
    void ask(double now);
    // When the next round is due; none while every chord is held.
    std::optional<double> due() const;
    bool isDue(double now) const {
        auto at = due();
        return at && now >= *at;
    }

  private:
    double last_ = 0;
    bool refused_ = false;
    std::optional<double> askedAt_;  // the first news since the last round
};

}  // namespace pennik
