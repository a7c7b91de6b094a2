/*
 * Sends lines through AppLog into a SimLog and compares what the sink kept: subsystem, category,
 * level and finished text. The formats are printf-like with annotations in braces, and AppLog has
 * to fit each C++ argument to its specifier before the text reaches the sink. The last test writes
 * from several threads through one AppLog and reads the sink once they have joined.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sim/SimLog.h"
#include "settings/AppInfo.h"
#include "settings/AppLog.h"

namespace pennik {
namespace {

TEST(AppLog, FilesLinesUnderTheBundleIdentifierAndApp) {
    SimLog sink;
    AppLog appLog(sink);
    appLog.error("event tap could not be created");
    appLog.notice("second try for %d", 7);
    appLog.log(LogLevel::info, "plain");

    auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 3u);
    for (auto& line : lines) {
        EXPECT_EQ(line.subsystem, "app.pennik.Pennik");
        EXPECT_EQ(line.subsystem, kBundleIdentifier);
        EXPECT_EQ(line.category, "app");
    }
    EXPECT_EQ(lines[0].level, LogLevel::error);
    // notice() arrives as defaultLevel, not as info.
    EXPECT_EQ(lines[1].level, LogLevel::defaultLevel);
    EXPECT_EQ(lines[2].level, LogLevel::info);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"event tap could not be created",
                                                      "second try for 7", "plain"}));
}

TEST(AppLog, ConvertsArgumentsForTheirSpecifiers) {
    SimLog sink;
    AppLog appLog(sink);
    const std::string name = "Safari";
    // The bool annotation turns the d conversion into true or false, while the plain %d keeps the
    // sign of -1.
    appLog.notice("open desktop=%{bool}d front=%d first=%{public}s", true, std::int32_t{-1}, name);
    appLog.notice("accessibility trusted → %{bool,public}d", false);
    // 4000000000 is above the signed 32-bit maximum of 2147483647; taken as signed it would print
    // as -294967296. The three %ld arguments have different types, long, size_t and int64_t, yet
    // share one specifier.
    appLog.notice("alone %u: hid %ld minimized %ld in %ldms", std::uint32_t{4000000000u}, 2L,
                  std::size_t{1}, std::int64_t{35});
    appLog.notice("show desktop ended=%{bool}d in %ldms", false, 12L);
    appLog.error("missing system call %{public}s", "_SLSCopyManagedDisplaySpaces");
    appLog.error("login item: %{public}s", std::string_view("denied"));
    // A null C string must print as (null) instead of being read.
    const char* none = nullptr;
    appLog.error("login item: %{public}s", none);

    EXPECT_EQ(sink.texts(), (std::vector<std::string>{
                                "open desktop=true front=-1 first=Safari",
                                "accessibility trusted → false",
                                "alone 4000000000: hid 2 minimized 1 in 35ms",
                                "show desktop ended=false in 12ms",
                                "missing system call _SLSCopyManagedDisplaySpaces",
                                "login item: denied",
                                "login item: (null)",
                            }));
    EXPECT_EQ(sink.count("login item: denied"), 1u);
    // count() matches whole texts: two lines begin with these words, yet the prefix alone finds
    // none.
    EXPECT_EQ(sink.count("login item"), 0u);
    sink.clear();
    EXPECT_TRUE(sink.lines().empty());
}

TEST(AppLog, LinesFromSeveralThreadsAreAllKept) {
    SimLog sink;
    AppLog appLog(sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&appLog, t] {
            for (int n = 0; n < 100; ++n) appLog.notice("second try for %d", t);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(sink.lines().size(), 400u);
    // The total of 400 could hide a mixed-up argument; 100 lines for each thread number shows that
    // every text was formatted from its own thread's value.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(sink.count("second try for " + std::to_string(t)), 100u);
}

}  // namespace
}  // namespace pennik
