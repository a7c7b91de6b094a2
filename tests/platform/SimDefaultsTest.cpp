/*
 * Checks that SimDefaults keeps the type of a stored value and treats a null one as no entry,
 * whether given at construction or set later.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDefaults.h"

namespace pennik {
namespace {

TEST(SimDefaults, KeepsTypesAndForgetsANullValue) {
    SimDefaults defaults({{"numbers", false}, {"hold", "option"}, {"gone", Value()}});
    EXPECT_EQ(defaults.object("numbers"), Value(false));
    EXPECT_EQ(defaults.object("hold"), Value("option"));
    EXPECT_EQ(defaults.object("gone"), std::nullopt);
    EXPECT_EQ(defaults.object("absent"), std::nullopt);

    defaults.set("numbers", 0);
    EXPECT_EQ(defaults.object("numbers"), Value(0));
    // The integer 0 must not compare equal to false.
    EXPECT_NE(defaults.object("numbers"), Value(false));
    defaults.set("numbers", Value());
    EXPECT_EQ(defaults.stored("numbers"), std::nullopt);
    // Just "hold" is left.
    EXPECT_EQ(defaults.all().size(), 1u);
}

}  // namespace
}  // namespace pennik
