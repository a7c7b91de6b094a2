/*
 * Looks up platform functions by name in the simulated symbol source and calls them as a program
 * would after a dynamic lookup. Each lookup gives an optional variant of function types, which the
 * helper fn unwraps to the expected one. The calls then act on the same desktop the test set up,
 * so their effects show in its stacking, its front application and its log of requests. Settings
 * changed in the middle of a test affect the next lookup or call.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;
constexpr const char* kSkyLight = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";
const std::vector<std::string> kNames = {
    "_AXUIElementGetWindow",           "CGSMainConnectionID",      "CGSCopySpacesForWindows",
    "CGSCopyManagedDisplaySpaces",     "CoreDockSendNotification", "GetProcessForPID",
    "_SLPSSetFrontProcessWithOptions", "SLPSPostEventRecordTo"};

template <class Fn>
Fn fn(SimDesktop& sim, const std::string& name) {
    // The name has to be present and Fn has to be its exact type: the optional is dereferenced
    // unchecked, and std::get throws on another alternative.
    return std::get<Fn>(*sim.platform().symbols.find(kGlobalNamespace, name));
}

TEST(SimSymbols, PresentAbsentAndWhereFound) {
    SimDesktop sim;
    SymbolSource& symbols = sim.platform().symbols;
    LibraryHandle skyLight = symbols.open(kSkyLight, kRTLD_LAZY);
    ASSERT_TRUE(skyLight);
    EXPECT_FALSE(symbols.open("/nowhere", kRTLD_LAZY));
    for (auto& name : kNames) EXPECT_TRUE(symbols.find(kGlobalNamespace, name)) << name;
    EXPECT_TRUE(symbols.find(skyLight, "CGSCopyManagedDisplaySpaces"));
    EXPECT_FALSE(symbols.find(kGlobalNamespace, "CGSNoSuchThing"));
    // The index is the position among the variant's alternatives, so reordering the function types
    // breaks this check.
    EXPECT_EQ(symbols.find(kGlobalNamespace, "GetProcessForPID")->index(), 5u);

    // The library and the functions are withheld separately: with the library gone, a lookup in
    // the global namespace still finds what is not listed as missing.
    sim.settings.skyLightAvailable = false;
    sim.settings.missingFunctions = {"SLPSPostEventRecordTo"};
    EXPECT_FALSE(symbols.open(kSkyLight, kRTLD_LAZY));
    EXPECT_FALSE(symbols.find(kGlobalNamespace, "SLPSPostEventRecordTo"));
    EXPECT_TRUE(symbols.find(kGlobalNamespace, "CGSMainConnectionID"));
}

TEST(SimSymbols, SpacesInThePlatformsShapes) {
    SimDesktop sim;
    auto& app = sim.launch({.name = "A"});
    CGDirectDisplayID main = sim.displays().front();
    CGDirectDisplayID side = sim.addDisplay({.bounds = {1440, 0, 1280, 800}});
    SpaceId other = sim.addSpace(main);
    // The window sits on two spaces at once: the added one on the main display, which is not
    // current, and the current one of the side display.
    WindowId w = sim.open(
        app, {.title = "w", .spaces = std::vector<SpaceId>{other, sim.currentSpace(side)}});

    auto cid = fn<CGSMainConnectionIDFn>(sim, "CGSMainConnectionID")();
    auto displays = fn<CGSCopyManagedDisplaySpacesFn>(sim, "CGSCopyManagedDisplaySpaces")(cid);
    ASSERT_TRUE(displays && displays->isArray());
    ASSERT_EQ(displays->asArray()->size(), 2u);
    const Value& first = displays->asArray()->at(0);
    EXPECT_EQ(first.find("Current Space")->find("id64")->asInteger(), sim.currentSpace(main));
    // Two spaces: the one the display started with and the one added above.
    EXPECT_EQ(first.find("Spaces")->asArray()->size(), 2u);

    auto spaces = fn<CGSCopySpacesForWindowsFn>(sim, "CGSCopySpacesForWindows")(
        cid, 7, Value(Value::Array{Value(w)}));
    ASSERT_TRUE(spaces && spaces->isArray());
    std::vector<std::int64_t> ids;
    for (auto& v : *spaces->asArray()) ids.push_back(*v.asInteger());
    // The answer keeps the order in which the window was given its spaces.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{static_cast<std::int64_t>(other),
                                              static_cast<std::int64_t>(sim.currentSpace(side))}));

    // A planted answer replaces the computed one whatever its type, so a caller has to check the
    // shape before reading it.
    sim.settings.displaySpacesAnswer = Value("not an array");
    EXPECT_TRUE(
        fn<CGSCopyManagedDisplaySpacesFn>(sim, "CGSCopyManagedDisplaySpaces")(cid)->isString());
    // An empty Value makes the call return nothing at all, unlike the wrongly typed answer above.
    sim.settings.spacesForWindowsAnswer = Value();
    EXPECT_FALSE(fn<CGSCopySpacesForWindowsFn>(sim, "CGSCopySpacesForWindows")(
        cid, 7, Value(Value::Array{Value(w)})));
}

TEST(SimSymbols, FrontProcessAndPostedRecords) {
    SimDesktop sim;
    auto& a = sim.launch({.name = "A"});
    auto& b = sim.launch({.name = "B"});
    WindowId wa = sim.open(a, {.title = "a"});
    WindowId wa2 = sim.open(a, {.title = "a2"});
    sim.open(b, {.title = "b"});
    sim.activate(b);

    ProcessSerialNumber psn{};
    auto psnFor = fn<GetProcessForPIDFn>(sim, "GetProcessForPID");
    // Zero means success, so an unknown pid has to give something else.
    EXPECT_NE(psnFor(99999, &psn), 0);
    ASSERT_EQ(psnFor(a.pid(), &psn), 0);
    EXPECT_NE(psn, ProcessSerialNumber{});

    auto setFront = fn<SLPSSetFrontProcessWithOptionsFn>(sim, "_SLPSSetFrontProcessWithOptions");
    // The call does two things: it makes A the front application in place of B, and it puts the
    // named window on top although a2 was opened after it.
    ASSERT_EQ(setFront(&psn, wa, 0x200), 0);
    EXPECT_EQ(sim.frontmost(), &a);
    EXPECT_EQ(sim.stacking().front(), wa);
    EXPECT_EQ(a.keyWindow(), wa);

    std::array<std::uint8_t, 248> record{};
    record[0x08] = 1;
    record[0x3C] = 0x34;
    auto post = fn<SLPSPostEventRecordToFn>(sim, "SLPSPostEventRecordTo");
    EXPECT_EQ(post(&psn, record.data()), 0);
    auto posted = sim.requests(Kind::postRecord);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].pid, a.pid());
    // All 248 bytes are kept as posted, the zeros included, so a test can compare a whole record.
    EXPECT_EQ(posted[0].bytes, std::vector<std::uint8_t>(record.begin(), record.end()));

    sim.settings.setFrontRefuses = true;
    // A refused call changes no stacking but is still logged, hence the two setFront entries
    // below.
    EXPECT_NE(setFront(&psn, wa2, 0x200), 0);
    EXPECT_EQ(sim.stacking().front(), wa);
    auto fronts = sim.requests(Kind::setFront);
    ASSERT_EQ(fronts.size(), 2u);
    EXPECT_EQ(fronts[0].window, wa);
    EXPECT_EQ(fronts[0].options, 0x200u);
    // Both lookups of a pid count, the failed one too.
    EXPECT_EQ(sim.privateCalls()["GetProcessForPID"], 2);
}

TEST(SimSymbols, DockWakeEndsShowDesktopAfterADelay) {
    SimDesktop sim;
    sim.settings.showDesktopWakeDelay = 0.1;
    auto dock = fn<CoreDockSendNotificationFn>(sim, "CoreDockSendNotification");
    sim.showDesktop();
    // The notification is posted from a background job, so it takes effect only once the
    // dispatcher runs.
    sim.dispatch().background(QoS::userInteractive,
                              [&] { dock("com.apple.showdesktop.awake", nullptr); });
    // At 0.05 the wake delay of 0.1 has not passed; the next step reaches 0.15, beyond it.
    sim.dispatch().runFor(0.05);
    EXPECT_TRUE(sim.showingDesktop());
    sim.dispatch().runFor(0.1);
    EXPECT_FALSE(sim.showingDesktop());
    EXPECT_EQ(sim.requests(Kind::dockNotification).at(0).text, "com.apple.showdesktop.awake");
}

}  // namespace
}  // namespace pennik
