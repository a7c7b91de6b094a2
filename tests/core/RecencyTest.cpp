/*
 * Checks Recency, an ordered list of ids with the most recently used in front. Table cases run one
 * operation each on a given start list and compare the public ids afterwards. A randomised test
 * then holds addAll to the result of calling add once per id, so both must change together.
 * firstPick is static and is tested apart from any list.
 */
#include "core/Recency.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pennik {
namespace {

using Ids = std::vector<std::uint32_t>;

struct OpCase {
    std::string name;
    Ids start;
    // Edits the list in place; the test then reads the result from ids.
    std::function<void(Recency&)> op;
    Ids expected;
};

// used, remove and sentBack take out each copy of the id, then put one in front, none, or one at
// the back. add leaves a listed id where it is.
TEST(RecencyTest, Operations) {
    const std::vector<OpCase> cases = {
        {"used on empty", {}, [](Recency& r) { r.used(7); }, {7}},
        {"used moves to front", {3, 7, 5}, [](Recency& r) { r.used(7); }, {7, 3, 5}},
        {"used on front", {7, 3}, [](Recency& r) { r.used(7); }, {7, 3}},
        {"used drops duplicates", {4, 9, 4, 2}, [](Recency& r) { r.used(4); }, {4, 9, 2}},
        {"remove drops duplicates", {4, 9, 4, 2}, [](Recency& r) { r.remove(4); }, {9, 2}},
        {"remove unlisted", {1, 2}, [](Recency& r) { r.remove(8); }, {1, 2}},
        {"sentBack drops duplicates", {4, 9, 4, 2}, [](Recency& r) { r.sentBack(4); }, {9, 2, 4}},
        {"sentBack single", {9}, [](Recency& r) { r.sentBack(9); }, {9}},
        {"sentBack on empty", {}, [](Recency& r) { r.sentBack(9); }, {9}},
        {"add keeps position", {5, 1}, [](Recency& r) { r.add(5); }, {5, 1}},
        {"add appends", {1}, [](Recency& r) { r.add(5); }, {1, 5}},
        {"stacking: before first listed below",
         {5, 9, 2},
         [](Recency& r) {
             // Below 3 the stacking has 9, then 5. 9 comes first and is listed, so 3 goes right
             // before it, although 5 stands earlier in the list.
             r.add(3, {7, 3, 9, 5});
         },
         {5, 3, 9, 2}},
        {"stacking: not in order",
         {5, 9, 2},
         [](Recency& r) {
             // 3 is missing from the stacking, so there is no place to derive and it goes to the
             // end.
             r.add(3, {7, 9, 5});
         },
         {5, 9, 2, 3}},
        {"stacking: nothing below",
         {5, 9, 2},
         [](Recency& r) {
             r.add(3, {9, 5, 3});
         },
         {5, 9, 2, 3}},
        {"stacking: first occurrence in order",
         {2},
         [](Recency& r) {
             // Counting starts below the first 3; 8 is not listed and is passed over, so 2
             // decides.
             r.add(3, {3, 8, 3, 2});
         },
         {3, 2}},
        {"stacking: already listed",
         {5, 3},
         [](Recency& r) {
             r.add(3, {3, 5});
         },
         {5, 3}},
        {"stacking: before first occurrence of a duplicate",
         {1, 2, 1},
         [](Recency& r) {
             r.add(3, {3, 1});
         },
         {3, 1, 2, 1}},
        {"batch: later ids see earlier ones",
         {9},
         [](Recency& r) {
             // 4 goes before 9, then 3 goes before the 4 just added; the second 3 is already
             // listed and changes nothing.
             r.addAll({4, 3, 3}, {3, 4, 9});
         },
         {3, 4, 9}},
        {"batch: empty list",
         {},
         [](Recency& r) {
             r.addAll({1, 2}, {2, 1});
         },
         {2, 1}},
    };
    for (const auto& c : cases) {
        Recency r(c.start);
        c.op(r);
        EXPECT_EQ(r.ids, c.expected) << c.name;
    }
}

TEST(RecencyTest, InitialiserKeepsDuplicates) {
    EXPECT_EQ(Recency({4, 9, 4, 2}).ids, (Ids{4, 9, 4, 2}));
    EXPECT_TRUE(Recency().ids.empty());
}

TEST(RecencyTest, AddAllEqualsRepeatedAdd) {
    // The fixed seed makes a failing round repeatable by its number.
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        // A small id space forces overlaps, duplicates and ids missing from the order; every
        // fourth round is long enough for the stacking order to span several 64-bit words.
        const bool longRound = round % 4 == 0;
        std::uint32_t space = 1 + rng() % (longRound ? 300 : 30);
        auto list = [&](std::size_t maxLength) {
            Ids ids(rng() % (maxLength + 1));
            for (auto& id : ids) id = rng() % space;
            return ids;
        };
        // Each declarator is initialised in turn, so the draws keep a fixed order; as arguments of
        // one call their order would be unspecified.
        Ids start = list(longRound ? 100 : 20), stacking = list(longRound ? 200 : 40),
            newIds = list(longRound ? 60 : 15);

        Recency plain(start);
        // The reference result: each add sees the ids placed by the ones before it.
        for (std::uint32_t id : newIds) plain.add(id, stacking);
        Recency batch(start);
        batch.addAll(newIds, stacking);
        ASSERT_EQ(batch.ids, plain.ids) << "round " << round;
    }
}

// Backward picks the last index, count - 1, whatever the front is. Forward picks 1 if the front is
// listed and a second entry exists, otherwise 0. A count of zero or less gives 0.
TEST(RecencyTest, FirstPick) {
    struct Case {
        int count;
        bool frontIsListed, backward;
        int expected;
    };
    const Case cases[] = {
        {0, true, false, 0}, {-2, true, true, 0}, {1, true, false, 0},
        {1, false, true, 0}, {5, true, false, 1}, {5, false, false, 0},
        {5, true, true, 4},  {5, false, true, 4}, {2, true, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Recency::firstPick(c.count, c.frontIsListed, c.backward), c.expected)
            << c.count << " " << c.frontIsListed << " " << c.backward;
}

}  // namespace
}  // namespace pennik
