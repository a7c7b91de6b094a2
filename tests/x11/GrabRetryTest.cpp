// The pace of grab rounds for chords another client holds, on virtual time:
// a tap that runs every round as soon as it is due, for a stretch of time.
#include "platform/x11/GrabRetry.h"

#include <gtest/gtest.h>

#include <vector>

namespace pennik {
namespace {

// Runs the rounds a tap would over [start, end) in steps of `step` seconds;
// `freeAt`: from then on every round gets every chord; `asks`: when news
// of a reload comes. Returns the times of the rounds.
std::vector<double> rounds(double end, double freeAt, std::vector<double> asks = {},
                           double step = 0.01) {
    GrabRetry retry;
    std::vector<double> at;
    retry.roundDone(0, 0 < freeAt);  // the creation's round
    for (double t = step; t < end; t += step) {
        for (double a : asks)
            if (a > t - step && a <= t) retry.ask(t);
        if (!retry.isDue(t)) continue;
        at.push_back(t);
        retry.roundDone(t, t < freeAt);
    }
    return at;
}

TEST(GrabRetry, AtMostOneRoundASecondWhileAChordIsRefused) {
    const auto at = rounds(10.5, 100);
    ASSERT_EQ(at.size(), 10u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 1.0 - 1e-9) << i;
}

TEST(GrabRetry, NoRoundOnceEveryChordIsHeldNotEvenWithNews) {
    const auto at = rounds(20, 2.5, {5, 6, 12});
    // Rounds at about 1, 2 and 3 s: the one at 3 s finds the chord free.
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GT(at.back(), 2.5);
    EXPECT_FALSE([] {
        GrabRetry r;
        r.roundDone(0, false);
        r.ask(1);
        return r.due().has_value();
    }());
}

TEST(GrabRetry, NewsIsTriedSoonAndABurstOfItIsOneRound) {
    // Five pieces of news within 0.1 s: one round a moment after the first,
    // between two periodic ones, and the periodic pace goes on from it.
    const auto at = rounds(3.2, 100, {1.5, 1.52, 1.54, 1.56, 1.58});
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 1.0, 0.011);
    EXPECT_NEAR(at[1], 1.5 + GrabRetry::kSettle, 0.011);
    EXPECT_NEAR(at[2], 2.5 + GrabRetry::kSettle, 0.011);
    // News can come after the periodic round it would have preceded: the
    // round after it waits no longer than the periodic one would.
    const auto late = rounds(2.1, 100, {1.95});
    ASSERT_EQ(late.size(), 2u);
    EXPECT_NEAR(late[1], 2.0, 0.011);
}

}  // namespace
}  // namespace pennik
