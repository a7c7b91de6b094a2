/*
 * Looks up system calls by name in a real shared library, first through DlSymbolSource alone and
 * then through SystemCalls on top of it. In the SystemCalls tests a RecordingSymbols table sits
 * between the two: it answers from its own entries, hands other names on to `next`, and keeps a
 * record of opens and finds. The checks compare that record, the arguments that reached the
 * table's functions and the lines logged. All tests share one process, so a library loaded by one
 * can still be there for the next.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SymbolSource.h"
#include "platform/sim/SimLog.h"
#include "settings/AppLog.h"
#include "tests/windows/RecordingSymbols.h"
#include "windows/SystemCalls.h"

namespace pennik {
namespace {

const char* const kTestSymbols = PENNIK_TESTSYMS_PATH;

// Has to match the line SystemCalls logs word for word, as the texts are compared whole.
std::string missing(const std::string& name) {
    return "missing system call " + name;
}

TEST(DlSymbolSource, CallsTheLibrarysCFunctionsThroughTheirSignatures) {
    DlSymbolSource dl;
    LibraryHandle library = dl.open(kTestSymbols, kRTLD_LAZY);
    ASSERT_NE(library, nullptr) << dlerror();

    auto connection = dl.find(library, "CGSMainConnectionID");
    // The name decides which signature the result carries, so the type is checked before
    // `std::get`, which would throw on another one.
    ASSERT_TRUE(connection && std::holds_alternative<CGSMainConnectionIDFn>(*connection));
    EXPECT_EQ(std::get<CGSMainConnectionIDFn>(*connection)(), 4242);

    auto psnForPID = dl.find(library, "GetProcessForPID");
    ASSERT_TRUE(psnForPID && std::holds_alternative<GetProcessForPIDFn>(*psnForPID));
    auto& fn = std::get<GetProcessForPIDFn>(*psnForPID);
    ProcessSerialNumber psn{};
    // The process id lands in bytes 4 and 5, low byte first: 0x3039 becomes 0x39, 0x30.
    EXPECT_EQ(fn(0x3039, &psn), 0);
    EXPECT_EQ(psn, (ProcessSerialNumber{0xAB, 0xCD, 0, 0, 0x39, 0x30, 0, 0}));
    EXPECT_EQ(fn(0, &psn), -600);

    // Not in the library, or typed with the Mac's object types: not found.
    for (auto name : {"_SLPSSetFrontProcessWithOptions", "SLPSPostEventRecordTo",
                      "_AXUIElementGetWindow", "CGSCopySpacesForWindows",
                      "CGSCopyManagedDisplaySpaces", "CoreDockSendNotification", "no_such_name"})
        EXPECT_FALSE(dl.find(library, name)) << name;
    // With glibc a null handle means the global search to `dlsym`, so null has to be turned away
    // before that. Otherwise the name would be found once the library is loaded globally.
    EXPECT_FALSE(dl.find(nullptr, "CGSMainConnectionID"));
}

TEST(DlSymbolSource, ALibraryThatIsNotThereGivesNoHandle) {
    DlSymbolSource dl;
    EXPECT_EQ(dl.open("/nonexistent/PrivateFrameworks/SkyLight", kRTLD_LAZY), nullptr);
}

// SystemCalls over dlopen/dlsym, with the library's two names; the table adds
// what a test library cannot give (the object-typed space query) and records
// every look-up.
TEST(DlSymbolSource, SystemCallsFindTheLibrarysNamesAndLogTheOthersOnce) {
    DlSymbolSource dl;
    RecordingSymbols table;
    table.next = &dl;
    std::vector<std::int32_t> cids;
    table.inLibrary["CGSCopyManagedDisplaySpaces"] =
        CGSCopyManagedDisplaySpacesFn([&](std::int32_t cid) {
            cids.push_back(cid);
            return std::nullopt;
        });
    std::vector<ProcessSerialNumber> fronts;
    table.inLibrary["_SLPSSetFrontProcessWithOptions"] = SLPSSetFrontProcessWithOptionsFn(
        [&](const ProcessSerialNumber* psn, std::uint32_t, std::uint32_t) {
            fronts.push_back(*psn);
            return 0;
        });
    SimLog sink;
    AppLog log(sink);
    SystemCalls calls(table, log, kTestSymbols);

    // The second round repeats the calls but must add no open, look-up or log line, so both found
    // and missing names have to be remembered.
    for (int round = 0; round < 2; ++round) {
        calls.currentSpaces();
        // Succeeds although SLPSPostEventRecordTo is missing from both places.
        EXPECT_TRUE(calls.bringForward(0x0102, 9));
        EXPECT_EQ(calls.getWindow(), nullptr);
        EXPECT_EQ(calls.spaces(9), std::set<std::uint64_t>{});
        EXPECT_EQ(calls.dockNotify(), nullptr);
    }

    // The id comes from the library's own CGSMainConnectionID and is passed to the table's
    // function, once in each round.
    EXPECT_EQ(cids, (std::vector<std::int32_t>{4242, 4242}));
    EXPECT_EQ(fronts, (std::vector<ProcessSerialNumber>(2, {0xAB, 0xCD, 0, 0, 0x02, 0x01, 0, 0})));
    ASSERT_EQ(table.opens().size(), 1u);
    EXPECT_EQ(table.opens()[0], (std::pair<std::string, int>{kTestSymbols, kRTLD_LAZY}));
    // The handle's value is known only at run time, so it is taken from the first look-up and
    // expected in the others.
    LibraryHandle library = table.finds().at(0).library;
    ASSERT_NE(library, nullptr);
    using Find = RecordingSymbols::Find;
    // Look-ups follow the order of first use. A name found in the library is asked for once; a
    // missing one is tried again in the global namespace, so four found and four missing names
    // give twelve entries.
    EXPECT_EQ(table.finds(), (std::vector<Find>{
                                 {library, "CGSCopyManagedDisplaySpaces", true},
                                 {library, "CGSMainConnectionID", true},
                                 {library, "GetProcessForPID", true},
                                 {library, "_SLPSSetFrontProcessWithOptions", true},
                                 {library, "SLPSPostEventRecordTo", false},
                                 {kGlobalNamespace, "SLPSPostEventRecordTo", false},
                                 {library, "_AXUIElementGetWindow", false},
                                 {kGlobalNamespace, "_AXUIElementGetWindow", false},
                                 {library, "CGSCopySpacesForWindows", false},
                                 {kGlobalNamespace, "CGSCopySpacesForWindows", false},
                                 {library, "CoreDockSendNotification", false},
                                 {kGlobalNamespace, "CoreDockSendNotification", false},
                             }));
    // One line for each missing name, written once although two look-ups failed for it.
    EXPECT_EQ(sink.texts(),
              (std::vector<std::string>{
                  missing("SLPSPostEventRecordTo"), missing("_AXUIElementGetWindow"),
                  missing("CGSCopySpacesForWindows"), missing("CoreDockSendNotification")}));
}

// Without the library, names loaded into the process are still found. The
// library is made global here for good; the other tests hold either way.
TEST(DlSymbolSource, WithoutTheLibraryTheGlobalNamesAreSearched) {
    // An earlier test may have loaded the library with local names only; opening it again with
    // RTLD_GLOBAL makes them global.
    ASSERT_NE(dlopen(kTestSymbols, RTLD_LAZY | RTLD_GLOBAL), nullptr) << dlerror();
    DlSymbolSource dl;
    auto connection = dl.find(kGlobalNamespace, "CGSMainConnectionID");
    ASSERT_TRUE(connection && std::holds_alternative<CGSMainConnectionIDFn>(*connection));
    EXPECT_EQ(std::get<CGSMainConnectionIDFn>(*connection)(), 4242);

    RecordingSymbols table;
    table.next = &dl;
    std::vector<std::int32_t> cids;
    // Placed in `inGlobal`, since without a library handle nothing is asked of `inLibrary`.
    table.inGlobal["CGSCopyManagedDisplaySpaces"] =
        CGSCopyManagedDisplaySpacesFn([&](std::int32_t cid) {
            cids.push_back(cid);
            return std::nullopt;
        });
    SimLog sink;
    AppLog log(sink);
    SystemCalls calls(table, log, "/nonexistent/PrivateFrameworks/SkyLight");
    calls.currentSpaces();
    EXPECT_EQ(cids, std::vector<std::int32_t>{4242});
    using Find = RecordingSymbols::Find;
    // No look-up with a library handle comes first: after the failed open the search goes straight
    // to the global names.
    EXPECT_EQ(table.finds(), (std::vector<Find>{
                                 {kGlobalNamespace, "CGSCopyManagedDisplaySpaces", true},
                                 {kGlobalNamespace, "CGSMainConnectionID", true},
                             }));
    // The failed open is not logged by itself, only names found nowhere.
    EXPECT_TRUE(sink.texts().empty());
}

}  // namespace
}  // namespace pennik
