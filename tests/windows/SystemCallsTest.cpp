#include "windows/SystemCalls.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/SimLog.h"
#include "settings/AppLog.h"
#include "tests/windows/RecordingSymbols.h"

namespace pennik {
namespace {

using Find = RecordingSymbols::Find;
using Ids = std::set<std::uint64_t>;
const LibraryHandle kLib = RecordingSymbols::kLibrary;
const LibraryHandle kGlobal = kGlobalNamespace;

struct SystemCallsTest : testing::Test {
    RecordingSymbols symbols;
    SimLog sink;
    AppLog appLog{sink};
    SystemCalls calls{symbols, appLog};

    void expectLines(const std::vector<std::string>& texts) {
        EXPECT_EQ(sink.texts(), texts);
        for (auto& line : sink.lines()) {
            EXPECT_EQ(line.level, LogLevel::error) << line.text;
            EXPECT_EQ(line.category, "app");
        }
    }
};

std::string missing(const std::string& name) {
    return "missing system call " + name;
}

struct WindowElement : AXUIElementObject {};

TEST_F(SystemCallsTest, EverythingMissingIsLoggedOnceAndDegrades) {
    symbols.openable = false;
    auto element = std::make_shared<WindowElement>();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(calls.getWindow(), nullptr);
        EXPECT_EQ(calls.windowNumber(element), std::nullopt);
        EXPECT_EQ(calls.currentSpaces(), Ids{});
        EXPECT_EQ(calls.spaces(42), Ids{});
        EXPECT_FALSE(calls.bringForward(100, 42));
        EXPECT_EQ(calls.dockNotify(), nullptr);
    }
    // The library is tried once and never logged; without it only the global
    // names are asked, each once. The connection is never needed without a
    // space function, and the posts never without a front process.
    EXPECT_EQ(symbols.opens(),
              (std::vector<std::pair<std::string, int>>{{SystemCalls::kSkyLightPath, 1}}));
    EXPECT_EQ(symbols.finds(), (std::vector<Find>{
                                   {kGlobal, "_AXUIElementGetWindow", false},
                                   {kGlobal, "CGSCopyManagedDisplaySpaces", false},
                                   {kGlobal, "CGSCopySpacesForWindows", false},
                                   {kGlobal, "GetProcessForPID", false},
                                   {kGlobal, "_SLPSSetFrontProcessWithOptions", false},
                                   {kGlobal, "CoreDockSendNotification", false},
                               }));
    expectLines({missing("_AXUIElementGetWindow"), missing("CGSCopyManagedDisplaySpaces"),
                 missing("CGSCopySpacesForWindows"), missing("GetProcessForPID"),
                 missing("_SLPSSetFrontProcessWithOptions"), missing("CoreDockSendNotification")});
}

TEST_F(SystemCallsTest, LooksInTheLibraryFirstThenTheGlobalNamesAndChecksTheSignature) {
    std::vector<std::string> notified;
    std::vector<std::int32_t> psnPids;
    symbols.inLibrary["CoreDockSendNotification"] = CoreDockSendNotificationFn(
        [&](const std::string& name, void*) { notified.push_back(name); });
    symbols.inGlobal["CoreDockSendNotification"] = CoreDockSendNotificationFn(
        [&](const std::string&, void*) { notified.push_back("global"); });
    symbols.inGlobal["_AXUIElementGetWindow"] =
        AXUIElementGetWindowFn([](const AXUIElement&, std::uint32_t* n) {
            *n = 9;
            return kAXErrorSuccess;
        });
    // Under the name of GetProcessForPID the library holds a function of another
    // kind: as good as none, so the global one is taken.
    symbols.inLibrary["GetProcessForPID"] = CGSMainConnectionIDFn([] { return 1; });
    symbols.inGlobal["GetProcessForPID"] =
        GetProcessForPIDFn([&](std::int32_t pid, ProcessSerialNumber*) {
            psnPids.push_back(pid);
            return 0;
        });
    // Wrongly typed in both places, or empty: missing.
    symbols.inLibrary["_SLPSSetFrontProcessWithOptions"] =
        GetProcessForPIDFn([](std::int32_t, ProcessSerialNumber*) { return 0; });
    symbols.inGlobal["_SLPSSetFrontProcessWithOptions"] = SLPSSetFrontProcessWithOptionsFn();

    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(calls.dockNotify(), nullptr);
        (*calls.dockNotify())("com.apple.showdesktop.awake", nullptr);
        EXPECT_EQ(calls.windowNumber(std::make_shared<WindowElement>()), 9u);
        EXPECT_FALSE(calls.bringForward(31, 5));
    }

    EXPECT_EQ(notified, (std::vector<std::string>{"com.apple.showdesktop.awake",
                                                  "com.apple.showdesktop.awake"}));
    EXPECT_EQ(psnPids, (std::vector<std::int32_t>{}));  // no front process to set: not called
    EXPECT_EQ(symbols.finds(), (std::vector<Find>{
                                   {kLib, "CoreDockSendNotification", true},
                                   {kLib, "_AXUIElementGetWindow", false},
                                   {kGlobal, "_AXUIElementGetWindow", true},
                                   {kLib, "GetProcessForPID", true},
                                   {kGlobal, "GetProcessForPID", true},
                                   {kLib, "_SLPSSetFrontProcessWithOptions", true},
                                   {kGlobal, "_SLPSSetFrontProcessWithOptions", true},
                               }));
    EXPECT_EQ(symbols.opens().size(), 1u);
    expectLines({missing("_SLPSSetFrontProcessWithOptions")});
}

TEST_F(SystemCallsTest, WindowNumberNeedsSuccessAndANonZeroNumber) {
    struct Case {
        AXError result;
        std::uint32_t number;
        std::optional<std::uint32_t> expected;
    };
    for (const Case& c :
         {Case{kAXErrorSuccess, 4660, 4660u}, Case{kAXErrorSuccess, 0, std::nullopt},
          Case{kAXErrorInvalidUIElement, 4660, std::nullopt}}) {
        RecordingSymbols table;
        AXUIElement seen;
        table.inLibrary["_AXUIElementGetWindow"] =
            AXUIElementGetWindowFn([&](const AXUIElement& e, std::uint32_t* n) {
                seen = e;
                *n = c.number;
                return c.result;
            });
        SystemCalls sc(table, appLog);
        auto element = std::make_shared<WindowElement>();
        EXPECT_EQ(sc.windowNumber(element), c.expected) << c.result << " " << c.number;
        EXPECT_EQ(seen, element);
    }
    expectLines({});
}

Value display(std::optional<Value> currentSpace) {
    Value d(Value::Dictionary{{"Display Identifier", "Main"}});
    if (currentSpace) d.set("Current Space", *currentSpace);
    return d;
}
Value space(Value id) {
    return Value(Value::Dictionary{{"id64", id}, {"type", 0}});
}

TEST_F(SystemCallsTest, CurrentSpacesReadsTheCurrentSpaceOfEveryDisplay) {
    struct Case {
        const char* what;
        std::optional<Value> result;
        Ids expected;
    };
    const std::uint64_t high = 0x8000000000000001ull;
    const std::vector<Case> cases = {
        {"two displays", Value(Value::Array{display(space(3)), display(space(17))}), {3, 17}},
        {"one without a current space",
         Value(Value::Array{display(space(3)), display(std::nullopt)}),
         {3}},
        {"current space not a dictionary",
         Value(Value::Array{display(Value(5)), display(space(8))}),
         {8}},
        {"id64 not a number", Value(Value::Array{display(space("7")), display(space(8))}), {8}},
        {"id64 above the signed range", Value(Value::Array{display(space(high))}), {high}},
        {"null result", std::nullopt, {}},
        {"not an array", display(space(3)), {}},
        {"an array of something else", Value(Value::Array{display(space(3)), Value("x")}), {}},
    };
    for (auto& c : cases) {
        RecordingSymbols table;
        std::vector<std::int32_t> cids;
        table.inLibrary["CGSMainConnectionID"] = CGSMainConnectionIDFn([] { return 77; });
        table.inLibrary["CGSCopyManagedDisplaySpaces"] =
            CGSCopyManagedDisplaySpacesFn([&](std::int32_t cid) {
                cids.push_back(cid);
                return c.result;
            });
        SystemCalls sc(table, appLog);
        EXPECT_EQ(sc.currentSpaces(), c.expected) << c.what;
        EXPECT_EQ(cids, std::vector<std::int32_t>{77}) << c.what;
    }
    expectLines({});  // wrongly typed results are no error
}

TEST_F(SystemCallsTest, SpacesOfAWindowAskWithMaskSevenAndTheWindowNumber) {
    struct Case {
        const char* what;
        std::optional<Value> result;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"numbers", Value(Value::Array{5, 9, 5}), {5, 9}},
        {"none", Value(Value::Array{}), {}},
        {"null result", std::nullopt, {}},
        {"not an array", Value(5), {}},
        {"not all numbers", Value(Value::Array{5, "9"}), {}},
    };
    for (auto& c : cases) {
        RecordingSymbols table;
        std::vector<std::uint32_t> masks;
        std::vector<Value> windows;
        table.inLibrary["CGSMainConnectionID"] = CGSMainConnectionIDFn([] { return 77; });
        table.inLibrary["CGSCopySpacesForWindows"] =
            CGSCopySpacesForWindowsFn([&](std::int32_t cid, std::uint32_t mask, const Value& list) {
                EXPECT_EQ(cid, 77);
                masks.push_back(mask);
                windows.push_back(list);
                return c.result;
            });
        SystemCalls sc(table, appLog);
        EXPECT_EQ(sc.spaces(0xFFFFFFF0u), c.expected) << c.what;
        EXPECT_EQ(masks, std::vector<std::uint32_t>{7}) << c.what;
        ASSERT_EQ(windows.size(), 1u);
        auto list = windows[0].asArray();
        ASSERT_TRUE(list && list->size() == 1) << c.what;
        EXPECT_EQ((*list)[0].asInteger(), 0xFFFFFFF0ll);  // unsigned, not negative
    }
    expectLines({});
}

TEST_F(SystemCallsTest, TheConnectionIsTakenOnceAndIsZeroWhenMissing) {
    for (bool present : {true, false}) {
        RecordingSymbols table;
        SimLog lines;
        AppLog log(lines);
        int taken = 0;
        std::vector<std::int32_t> cids;
        if (present)
            table.inGlobal["CGSMainConnectionID"] = CGSMainConnectionIDFn([&] {
                ++taken;
                return 77;
            });
        table.inLibrary["CGSCopyManagedDisplaySpaces"] =
            CGSCopyManagedDisplaySpacesFn([&](std::int32_t cid) {
                cids.push_back(cid);
                return std::nullopt;
            });
        table.inLibrary["CGSCopySpacesForWindows"] =
            CGSCopySpacesForWindowsFn([&](std::int32_t cid, std::uint32_t, const Value&) {
                cids.push_back(cid);
                return std::nullopt;
            });
        SystemCalls sc(table, log);
        sc.currentSpaces();
        sc.spaces(1);
        sc.currentSpaces();
        sc.spaces(2);
        const std::int32_t cid = present ? 77 : 0;
        EXPECT_EQ(cids, (std::vector<std::int32_t>{cid, cid, cid, cid}));
        EXPECT_EQ(taken, present ? 1 : 0);
        EXPECT_EQ(table.count(kGlobal, "CGSMainConnectionID"), 1u);
        EXPECT_EQ(lines.texts(), present
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{missing("CGSMainConnectionID")});
    }
}

// The process manager and window server as bringForward meets them.
struct FrontProcess {
    std::int32_t psnResult = 0;
    std::int32_t frontResult = 0;
    bool posts = true;

    std::vector<std::int32_t> pids;
    std::vector<ProcessSerialNumber> psnGiven;  // as GetProcessForPID received it
    struct Front {
        ProcessSerialNumber psn;
        std::uint32_t window, options;
    };
    std::vector<Front> fronts;
    struct Post {
        ProcessSerialNumber psn;
        std::vector<std::uint8_t> record;
    };
    std::vector<Post> posted;
    std::mutex mutex;  // bringForward may run on two threads at once

    static constexpr ProcessSerialNumber kFilled{0, 0, 0, 1, 0, 0, 0x2A, 0x07};

    void install(RecordingSymbols& table) {
        table.inLibrary["GetProcessForPID"] =
            GetProcessForPIDFn([this](std::int32_t pid, ProcessSerialNumber* psn) {
                std::lock_guard lock(mutex);
                pids.push_back(pid);
                psnGiven.push_back(*psn);
                *psn = kFilled;
                return psnResult;
            });
        table.inLibrary["_SLPSSetFrontProcessWithOptions"] = SLPSSetFrontProcessWithOptionsFn(
            [this](const ProcessSerialNumber* psn, std::uint32_t window, std::uint32_t options) {
                std::lock_guard lock(mutex);
                fronts.push_back({*psn, window, options});
                return frontResult;
            });
        if (posts)
            table.inLibrary["SLPSPostEventRecordTo"] = SLPSPostEventRecordToFn(
                [this](const ProcessSerialNumber* psn, const std::uint8_t* record) {
                    std::lock_guard lock(mutex);
                    posted.push_back({*psn, std::vector<std::uint8_t>(record, record + 248)});
                    return -1;  // not examined
                });
    }
};

std::vector<std::uint8_t> expectedRecord(std::uint8_t kind, std::array<std::uint8_t, 4> window) {
    std::vector<std::uint8_t> r(248, 0);
    r[0x04] = 0xF8;
    r[0x08] = kind;
    for (int i = 0x20; i <= 0x2F; ++i) r[i] = 0xFF;
    r[0x3A] = 0x10;
    for (int i = 0; i < 4; ++i) r[0x3C + i] = window[i];
    return r;
}

TEST_F(SystemCallsTest, BringForwardSetsTheFrontProcessAndPostsTwoRecords) {
    FrontProcess server;
    server.install(symbols);
    EXPECT_TRUE(calls.bringForward(512, 4660));

    EXPECT_EQ(server.pids, std::vector<std::int32_t>{512});
    ASSERT_EQ(server.psnGiven.size(), 1u);
    EXPECT_EQ(server.psnGiven[0], ProcessSerialNumber{});  // zero-filled before the call
    ASSERT_EQ(server.fronts.size(), 1u);
    EXPECT_EQ(server.fronts[0].psn, FrontProcess::kFilled);
    EXPECT_EQ(server.fronts[0].window, 4660u);
    EXPECT_EQ(server.fronts[0].options, 0x200u);
    ASSERT_EQ(server.posted.size(), 2u);
    EXPECT_EQ(server.posted[0].psn, FrontProcess::kFilled);
    EXPECT_EQ(server.posted[1].psn, FrontProcess::kFilled);
    EXPECT_EQ(server.posted[0].record, expectedRecord(0x01, {0x34, 0x12, 0x00, 0x00}));
    EXPECT_EQ(server.posted[1].record, expectedRecord(0x02, {0x34, 0x12, 0x00, 0x00}));
    expectLines({});
}

TEST_F(SystemCallsTest, BringForwardStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        std::int32_t psnResult, frontResult;
        bool posts;
        bool expected;
        std::size_t fronts, posted;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no process for the pid", -600, 0, true, false, 0, 0, {}},
        {"front process refused", 0, 1000, true, false, 1, 0, {}},
        {"posting missing", 0, 0, false, true, 1, 0, {missing("SLPSPostEventRecordTo")}},
    };
    for (auto& c : cases) {
        RecordingSymbols table;
        SimLog lines;
        AppLog log(lines);
        FrontProcess server;
        server.psnResult = c.psnResult;
        server.frontResult = c.frontResult;
        server.posts = c.posts;
        server.install(table);
        SystemCalls sc(table, log);
        EXPECT_EQ(sc.bringForward(7, 4660), c.expected) << c.what;
        EXPECT_EQ(server.pids.size(), 1u) << c.what;
        EXPECT_EQ(server.fronts.size(), c.fronts) << c.what;
        EXPECT_EQ(server.posted.size(), c.posted) << c.what;
        EXPECT_EQ(lines.texts(), c.lines) << c.what;
    }
}

TEST(SystemCallsRecord, HoldsTheWindowNumberLeastSignificantByteFirst) {
    auto record = SystemCalls::eventRecord(2, 0xA1B2C3D4u);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.end()),
              expectedRecord(0x02, {0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(SystemCallsThreads, FirstUseFromTwoThreadsLooksUpOnce) {
    for (int run = 0; run < 50; ++run) {
        RecordingSymbols table;
        SimLog lines;
        AppLog log(lines);
        std::atomic<int> taken = 0;
        table.inLibrary["CGSMainConnectionID"] = CGSMainConnectionIDFn([&] { return ++taken; });
        table.inLibrary["CGSCopyManagedDisplaySpaces"] = CGSCopyManagedDisplaySpacesFn(
            [](std::int32_t cid) { return Value(Value::Array{display(space(cid))}); });
        FrontProcess server;
        server.install(table);
        SystemCalls sc(table, log);

        std::latch start(2);
        Ids seen[2];
        bool forward[2] = {};
        auto use = [&](int i) {
            start.arrive_and_wait();
            seen[i] = sc.currentSpaces();
            forward[i] = sc.bringForward(3, 4);
        };
        std::thread a(use, 0), b(use, 1);
        a.join();
        b.join();

        EXPECT_EQ(taken.load(), 1);
        EXPECT_EQ(seen[0], Ids{1});
        EXPECT_EQ(seen[1], Ids{1});
        EXPECT_TRUE(forward[0] && forward[1]);
        EXPECT_EQ(table.opens().size(), 1u);
        for (auto name : {"CGSMainConnectionID", "CGSCopyManagedDisplaySpaces", "GetProcessForPID",
                          "_SLPSSetFrontProcessWithOptions", "SLPSPostEventRecordTo"})
            EXPECT_EQ(table.count(kLib, name), 1u) << name;
        EXPECT_EQ(table.finds().size(), 5u);
        EXPECT_TRUE(lines.texts().empty());
    }
}

}  // namespace
}  // namespace pennik
