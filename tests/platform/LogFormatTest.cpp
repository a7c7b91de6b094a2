/*
 * Hands format strings and typed arguments to renderLogFormat and compares the returned text with
 * the expected line. The first table holds whole log lines with realistic values; the second
 * isolates single rules, such as privacy, missing arguments and specifiers the renderer does not
 * know. Each check appends the row's format to its failure message, so a broken row can be told
 * from its neighbours in the loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"

namespace pennik {
namespace {

struct Case {
    std::string format;
    // Taken from the left, one for each specifier the renderer recognises; plain text, %% and
    // unknown specifiers use up none.
    std::vector<LogArg> args;
    std::string expected;
};

// Fixes the argument's kind as signed, whatever specifier it meets: i(-1) under %u still renders
// as -1.
std::int64_t i(std::int64_t v) {
    return v;
}
// The unsigned counterpart, needed for values past the signed range such as 18446744073709551615.
std::uint64_t u(std::uint64_t v) {
    return v;
}

// An empty public text leaves nothing after "first=", and the arrow and Korean letters must come
// through unchanged.
TEST(LogFormat, RendersEveryLineOfTheProgram) {
    const std::vector<Case> cases = {
        {"event tap could not be created", {}, "event tap could not be created"},
        {"open desktop=%{bool}d front=%d first=%{public}s",
         {i(1), i(412), std::string("Safari")},
         "open desktop=true front=412 first=Safari"},
        {"open desktop=%{bool}d front=%d first=%{public}s",
         {i(0), i(-1), std::string("")},
         "open desktop=false front=-1 first="},
        {"accessibility trusted → %{bool,public}d", {i(1)}, "accessibility trusted → true"},
        {"accessibility trusted → %{bool,public}d", {i(0)}, "accessibility trusted → false"},
        {"alone %u: hid %ld minimized %ld in %ldms",
         {u(4294967295u), i(3), i(0), i(412)},
         "alone 4294967295: hid 3 minimized 0 in 412ms"},
        {"show desktop ended=%{bool}d in %ldms", {i(1), i(0)}, "show desktop ended=true in 0ms"},
        {"missing system call %{public}s",
         {std::string("_SLPSSetFrontProcessWithOptions")},
         "missing system call _SLPSSetFrontProcessWithOptions"},
        {"second try for %d", {i(2147483647)}, "second try for 2147483647"},
        {"login item: %{public}s",
         {std::string("Operation not permitted 권한")},
         "login item: Operation not permitted 권한"},
    };
    for (auto& c : cases) EXPECT_EQ(renderLogFormat(c.format, c.args), c.expected) << c.format;
}

// Consumption is the rule most easily broken here. In the row that starts with %x, six specifiers
// are copied as they stand, a width (%5d) and %{bool}s among them, so the single argument 1 is
// still there for the final %d. Privacy follows the argument's kind rather than the specifier: the
// text "y" under a bare %d gives <private>, while a number there is printed.
TEST(LogFormat, SpecifiersPrivacyAndOddCases) {
    const std::vector<Case> cases = {
        // Every integer width and sign, public or not, renders the number.
        {"%lld %llu %lu %u %i",
         {i(-9223372036854775807 - 1), u(18446744073709551615u), u(7), u(0), i(-3)},
         "-9223372036854775808 18446744073709551615 7 0 -3"},
        {"%{public}d %{public}lu", {i(-5), u(5)}, "-5 5"},
        {"%{bool}u %{BOOL}d %{BOOL}d", {u(2), i(1), i(0)}, "true YES NO"},
        {"%{ public , bool }d", {i(1)}, "true"},
        // Texts are private unless marked public; numbers unless marked private.
        {"%s|%{private}s|%{public}s",
         {std::string("a"), std::string("b"), std::string("c")},
         "<private>|<private>|c"},
        {"%{private}d", {i(7)}, "<private>"},
        {"100%% done %%d", {}, "100% done %d"},
        // Missing arguments never read past the list.
        {"front=%d first=%{public}s", {i(3)}, "front=3 first=<decode: missing data>"},
        {"%{bool}d", {}, "<decode: missing data>"},
        // An argument of another kind renders as the value it has.
        {"%{public}s %u %d", {i(-2), i(-1), u(9)}, "-2 -1 9"},
        {"%{public}d %d", {std::string("x"), std::string("y")}, "x <private>"},
        {"%{bool}d", {std::string("t")}, "<private>"},
        // Unknown specifiers are copied and take no argument.
        {"%x %f %5d %ls %{bool}s %{time_t}d %d", {i(1)}, "%x %f %5d %ls %{bool}s %{time_t}d 1"},
        {"%lllu", {u(1)}, "%lllu"},
        {"%{public", {std::string("z")}, "%{public"},
        {"trailing %", {}, "trailing %"},
        {"trailing %l", {i(1)}, "trailing %l"},
        // Extra arguments are ignored.
        {"plain", {i(1), std::string("x")}, "plain"},
        {"", {}, ""},
    };
    for (auto& c : cases) EXPECT_EQ(renderLogFormat(c.format, c.args), c.expected) << c.format;
}

}  // namespace
}  // namespace pennik
