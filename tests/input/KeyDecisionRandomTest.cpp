// Long random keyboard sessions against the invariants a user relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/KeyTap.h"
#include "platform/KeySource.h"

namespace pennik {
namespace {

constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kCtrl = 0x40000;
constexpr std::uint64_t kOpt = 0x80000;
constexpr std::uint64_t kCmd = 0x100000;

// Keys the sessions press, weighted towards the ones that drive the switcher.
const std::vector<std::int64_t> kKeys = {
    48, 48, 48, 48, 48, 48, 50, 50, 36, 49, 76, 53, 53, 51, 51, 117, 123, 124, 125, 126, 0, 12, 1,
    31, 6, 18, 23, 25, 29, 122, 83, 82,
    // Codes outside the usual range, which the system may still deliver.
    -3, 128, 4000, std::numeric_limits<std::int64_t>::max()};

struct Event {
    std::uint32_t type;
    std::int64_t code;
    std::uint64_t flags;
    bool repeat;
};

std::string show(const Event& e) {
    std::ostringstream out;
    out << (e.type == kKeyDown ? "down"
            : e.type == kKeyUp ? "up"
                               : "flags")
        << " code " << e.code << " flags 0x" << std::hex << e.flags << std::dec
        << (e.repeat ? " repeat" : "");
    return out.str();
}

// The keyboard as physically held, and what the user has been promised about it.
struct Session {
    std::mt19937_64 rng;
    std::uint64_t mods = 0;          // modifiers physically down
    std::uint64_t noise = 0;         // Caps Lock and device bits, which must not matter
    std::vector<std::int64_t> held;  // keys physically down
    // Per key: a key-down was swallowed since the last key-up the tap saw.
    std::map<std::int64_t, bool> pendingUp;
    // reload changed the hold key while the list was open (see check (c)).
    bool holdChangedWhileOpen = false;

    explicit Session(std::uint64_t seed) : rng(seed) {}

    std::uint64_t pick(std::uint64_t n) { return rng() % n; }
    std::uint64_t flags() const { return mods | noise; }
    bool isHeld(std::int64_t code) const {
        return std::find(held.begin(), held.end(), code) != held.end();
    }
    void release(std::size_t i) {
        held[i] = held.back();
        held.pop_back();
    }
};

struct Counts {
    int opens = 0, stickyOpens = 0, sameAppOpens = 0, releases = 0, picks = 0, cancels = 0,
        swallowedUps = 0, openKeyDowns = 0, holdChecks = 0;
};

class KeyDecisionRandom : public testing::TestWithParam<std::uint64_t> {};

TEST_P(KeyDecisionRandom, InvariantsHoldOverLongSessions) {
    Session s(GetParam());
    KeyTap::State state;
    Counts counts;
    constexpr int kEvents = 200000;

    for (int i = 0; i < kEvents; ++i) {
        const std::uint64_t roll = s.pick(1000);
        Event e{};
        if (roll < 220) {
            // Press or release one modifier; the system reports the new set.
            const std::uint64_t r = s.pick(100);
            const std::uint64_t bit = r < 50 ? kCmd : r < 70 ? kShift : r < 85 ? kCtrl : kOpt;
            s.mods ^= bit;
            if (s.pick(20) == 0) s.noise = s.pick(2) ? 0x10000 | 0x108 : 0x800000 | 0x200000;
            e = {kFlagsChanged, 0, s.flags(), false};
        } else if (roll < 470) {
            // A fresh key-down of a key not yet held.
            const std::int64_t code = kKeys[s.pick(kKeys.size())];
            if (s.isHeld(code)) {
                e = {kKeyDown, code, s.flags(), true};
            } else {
                s.held.push_back(code);
                e = {kKeyDown, code, s.flags(), false};
            }
        } else if (roll < 600) {
            // Auto-repeat of a held key.
            if (s.held.empty()) continue;
            e = {kKeyDown, s.held[s.pick(s.held.size())], s.flags(), true};
        } else if (roll < 880) {
            if (s.held.empty()) continue;
            const std::size_t k = s.pick(s.held.size());
            e = {kKeyUp, s.held[k], s.flags(), false};
            s.release(k);
        } else if (roll < 905) {
            // A key-up the tap never sees.
            if (s.held.empty()) continue;
            s.release(s.pick(s.held.size()));
            continue;
        } else if (roll < 930) {
            // Unrealistic but deliverable: a key-up without a key-down.
            const std::int64_t code = kKeys[s.pick(kKeys.size())];
            if (s.isHeld(code)) continue;
            e = {kKeyUp, code, s.flags(), false};
        } else if (roll < 950) {
            // A repeat of a key that is not held.
            e = {kKeyDown, kKeys[s.pick(kKeys.size())], s.flags(), true};
        } else if (roll < 975) {
            state.open = false;  // the switcher dismisses the list
            s.holdChangedWhileOpen = false;
            continue;
        } else if (roll < 990) {
            state.sameApp = !state.sameApp;  // reload
            continue;
        } else if (roll < 995) {
            const std::uint64_t hold = s.pick(2) ? kCmd : kOpt;  // reload
            if (hold != state.hold && state.open) s.holdChangedWhileOpen = true;
            state.hold = hold;
            continue;
        } else {
            // Other event kinds reach nothing.
            const KeyTap::State before = state;
            const std::uint32_t type = s.pick(2) ? 22u : kTapDisabledByTimeout;
            const KeyTap::Decision d = KeyTap::decide(type, 48, s.flags(), false, state);
            ASSERT_FALSE(d.command || d.swallow) << "event " << i;
            ASSERT_TRUE(state.open == before.open && state.sticky == before.sticky &&
                        state.swallowed == before.swallowed)
                << "event " << i;
            continue;
        }

        const bool openBefore = state.open;
        const KeyTap::Decision d = KeyTap::decide(e.type, e.code, e.flags, e.repeat, state);
        auto where = [&] {
            return "seed " + std::to_string(GetParam()) + ", event " + std::to_string(i) + ": " +
                   show(e) + (openBefore ? " (open)" : " (closed)") + " -> " +
                   (d.command ? describe(*d.command) : "none") + (d.swallow ? ", swallowed" : "");
        };

        // (b) A closed list yields nothing but open, and only from a key-down.
        if (!openBefore && d.command) {
            ASSERT_TRUE(d.command->holds<Command::Open>()) << where();
            ASSERT_EQ(e.type, kKeyDown) << where();
        }
        if (d.command) {
            if (d.command->holds<Command::Open>()) {
                ++counts.opens;
                counts.stickyOpens += d.command->as<Command::Open>()->sticky;
                counts.sameAppOpens += d.command->as<Command::Open>()->sameApp;
            }
            counts.releases += d.command->holds<Command::Release>();
            counts.picks += d.command->holds<Command::Pick>();
            counts.cancels += d.command->holds<Command::Cancel>();
        }
        if (!state.open) s.holdChangedWhileOpen = false;

        switch (e.type) {
            case kKeyDown:
                // While open the panel owns every key-down.
                if (openBefore) {
                    ++counts.openKeyDowns;
                    ASSERT_TRUE(d.swallow) << where();
                }
                if (d.swallow) s.pendingUp[e.code] = true;
                break;
            case kKeyUp: {
                // (a) Swallowed only after a swallowed key-down, and then once.
                bool& pending = s.pendingUp[e.code];
                ASSERT_EQ(d.swallow, pending) << where();
                ASSERT_FALSE(d.command) << where();
                counts.swallowedUps += d.swallow;
                pending = false;
                break;
            }
            case kFlagsChanged:
                ASSERT_FALSE(d.swallow) << where();
                break;
        }

        // (c) Without the hold bit a non-sticky list is closed. A key-down can
        // find it still open only when reload moved the hold key under an open
        // list (the switcher's release watchdog ends that one).
        const bool holdless = (e.flags & state.hold) == 0;
        const bool checkable =
            e.type == kFlagsChanged || (e.type == kKeyDown && !s.holdChangedWhileOpen);
        if (holdless && !state.sticky && checkable) {
            ++counts.holdChecks;
            ASSERT_FALSE(state.open) << where();
        }
    }

    // The session must have exercised what it checks.
    EXPECT_GT(counts.opens, 1000);
    EXPECT_GT(counts.stickyOpens, 100);
    EXPECT_GT(counts.sameAppOpens, 100);
    EXPECT_GT(counts.releases, 300);
    EXPECT_GT(counts.picks, 100);
    EXPECT_GT(counts.cancels, 100);
    EXPECT_GT(counts.swallowedUps, 1000);
    EXPECT_GT(counts.openKeyDowns, 1000);
    EXPECT_GT(counts.holdChecks, 10000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyDecisionRandom,
                         testing::Values(std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{2024},
                                         std::uint64_t{987654321}));

}  // namespace
}  // namespace pennik
