/*
 * Checks that KeyCodeSet behaves as a plain set over the whole signed 64-bit range, with insert
 * and erase reporting whether they changed anything and equality going by content alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "input/KeyCodeSet.h"

namespace pennik {
namespace {

TEST(KeyCodeSet, IsASetAcrossTheBitmapEdges) {
    const std::int64_t codes[] = {0,
                                  63,
                                  64,
                                  127,
                                  128,
                                  -1,
                                  1000,
                                  std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
    KeyCodeSet set;
    std::size_t n = 0;
    for (std::int64_t code : codes) {
        // Earlier codes stay in the set, so two codes sharing one slot would show up here: if 64
        // landed on the place of 0, it would already count as present.
        EXPECT_FALSE(set.contains(code)) << code;
        EXPECT_TRUE(set.insert(code)) << code;
        EXPECT_FALSE(set.insert(code)) << code;  // no duplicates
        EXPECT_TRUE(set.contains(code)) << code;
        EXPECT_EQ(set.size(), ++n);
    }
    // Neighbours of stored codes are not in the set.
    EXPECT_FALSE(set.contains(1));
    EXPECT_FALSE(set.contains(62));
    EXPECT_FALSE(set.contains(65));
    EXPECT_FALSE(set.contains(129));
    EXPECT_FALSE(set.contains(-2));

    for (std::int64_t code : codes) {
        EXPECT_TRUE(set.erase(code)) << code;
        EXPECT_FALSE(set.erase(code)) << code;
        EXPECT_FALSE(set.contains(code)) << code;
    }
    EXPECT_TRUE(set.empty());
}

TEST(KeyCodeSet, EqualityIgnoresInsertionOrder) {
    KeyCodeSet a, b;
    for (std::int64_t code : {500, 48, -7, 600}) a.insert(code);
    for (std::int64_t code : {600, -7, 48, 500}) b.insert(code);
    EXPECT_EQ(a, b);
    b.erase(-7);
    EXPECT_NE(a, b);
    // Both sets hold four codes again and differ only in -7 against -8, so comparing sizes would
    // not tell them apart.
    b.insert(-8);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace pennik
