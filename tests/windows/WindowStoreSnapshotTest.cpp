#include <map>

#include "tests/windows/WindowStoreFixture.h"
#include "tests/windows/WindowStoreSeed.h"

namespace pennik {
namespace {

TEST_F(WindowStoreTest, EmptyStoreListsNothingAndKeepsRecency) {
    SimApp& a = launch("A");
    open(a);
    desk.activate(a);
    WindowStoreSeed::recency(*store) = Recency({7, 8});
    auto snap = store->snapshot(std::nullopt, false);
    EXPECT_TRUE(snap.items.empty());
    EXPECT_FALSE(snap.frontIsListed);
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{7, 8}));
}

// A: a1, a2 and the minimised am; B: b1; C: no windows. "x" has no record.
struct FrontCase {
    const char* name;
    const char* front;  // "A", "B", "C" or "" for no frontmost application
    const char* top;    // the window raised to the front last
    std::vector<std::string> recency;
    const char* onlyApp;  // "" for all
    bool onDesktop;
    std::vector<std::string> listed;
    bool frontIsListed;
    std::vector<std::string> recencyAfter;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const FrontCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotFront : public WindowStoreTest, public ::testing::WithParamInterface<FrontCase> {};

TEST_P(SnapshotFront, ListsInRecencyOrderAndMovesFrontWindowToHead) {
    const FrontCase& c = GetParam();
    std::map<std::string, SimApp*> apps{
        {"A", &launch("A")}, {"B", &launch("B")}, {"C", &launch("C")}};
    std::map<std::string, std::uint32_t> ids{{"a1", open(*apps["A"], windowNamed("a1"))},
                                             {"a2", open(*apps["A"], windowNamed("a2"))},
                                             {"am", open(*apps["A"], windowNamed("am", true))},
                                             {"b1", open(*apps["B"], windowNamed("b1"))},
                                             {"x", 999}};
    std::map<std::uint32_t, std::string> names;
    for (auto& [name, id] : ids) names[id] = name;
    startStore();
    if (*c.front) desk.activate(*apps[c.front]);
    settle();
    desk.raise(ids[c.top]);

    std::vector<std::uint32_t> recency;
    for (auto& name : c.recency) recency.push_back(ids.at(name));
    WindowStoreSeed::recency(*store) = Recency(recency);
    std::optional<std::int32_t> only;
    if (*c.onlyApp) only = apps[c.onlyApp]->pid();

    auto snap = store->snapshot(only, c.onDesktop);
    std::vector<std::string> listed, after;
    for (auto& item : snap.items) listed.push_back(names[item.id]);
    for (auto id : store->recency().ids) after.push_back(names[id]);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(snap.frontIsListed, c.frontIsListed);
    EXPECT_EQ(after, c.recencyAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotFront,
                         ::testing::Values(FrontCase{"FrontWindowToHead",
                                                     "A",
                                                     "a1",
                                                     {"b1", "a2", "a1", "am"},
                                                     "",
                                                     false,
                                                     {"a1", "b1", "a2", "am"},
                                                     true,
                                                     {"a1", "b1", "a2", "am"}},
                                           FrontCase{"RecencyHeadOfFrontAppKeepsPlace",
                                                     "A",
                                                     "a1",
                                                     {"a2", "b1", "a1", "am"},
                                                     "",
                                                     false,
                                                     {"a2", "b1", "a1", "am"},
                                                     true,
                                                     {"a2", "b1", "a1", "am"}},
                                           FrontCase{"HeadNotOnScreenGivesWay",
                                                     "A",
                                                     "a1",
                                                     {"am", "b1", "a1", "a2"},
                                                     "",
                                                     false,
                                                     {"a1", "am", "b1", "a2"},
                                                     true,
                                                     {"a1", "am", "b1", "a2"}},
                                           FrontCase{"OnDesktopTouchesNothing",
                                                     "A",
                                                     "a1",
                                                     {"b1", "a2", "a1", "am"},
                                                     "",
                                                     true,
                                                     {"b1", "a2", "a1", "am"},
                                                     false,
                                                     {"b1", "a2", "a1", "am"}},
                                           FrontCase{"NoFrontmostApplication",
                                                     "",
                                                     "a1",
                                                     {"b1", "a2", "a1", "am"},
                                                     "",
                                                     false,
                                                     {"b1", "a2", "a1", "am"},
                                                     false,
                                                     {"b1", "a2", "a1", "am"}},
                                           FrontCase{"FrontAppWithoutWindows",
                                                     "C",
                                                     "a1",
                                                     {"b1", "a2", "a1", "am"},
                                                     "",
                                                     false,
                                                     {"b1", "a2", "a1", "am"},
                                                     false,
                                                     {"b1", "a2", "a1", "am"}},
                                           FrontCase{"OnlyAnotherApp",
                                                     "A",
                                                     "a1",
                                                     {"b1", "a2", "a1", "am"},
                                                     "B",
                                                     false,
                                                     {"b1"},
                                                     false,
                                                     {"a1", "b1", "a2", "am"}},
                                           FrontCase{"OnlyAppWithoutWindows",
                                                     "A",
                                                     "a1",
                                                     {"b1", "a2", "a1", "am"},
                                                     "C",
                                                     false,
                                                     {},
                                                     false,
                                                     {"a1", "b1", "a2", "am"}},
                                           FrontCase{"IdWithoutRecordSkipped",
                                                     "A",
                                                     "a1",
                                                     {"x", "a1", "b1", "a2", "am"},
                                                     "",
                                                     false,
                                                     {"a1", "b1", "a2", "am"},
                                                     true,
                                                     {"a1", "x", "b1", "a2", "am"}},
                                           FrontCase{"OtherFrontApp",
                                                     "B",
                                                     "a1",
                                                     {"a1", "a2", "b1", "am"},
                                                     "",
                                                     false,
                                                     {"b1", "a1", "a2", "am"},
                                                     true,
                                                     {"b1", "a1", "a2", "am"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which windows survive the minimised and all-desktops switches.
struct FilterCase {
    const char* name;
    bool minimized, allDesktops;
    std::vector<std::string> listed;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapshotFilter : public WindowStoreTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SnapshotFilter, AppliesSwitchesAndDesktops) {
    const FilterCase& c = GetParam();
    const SpaceId other = desk.addSpace(1);
    SimApp& a = launch("A");
    std::map<std::string, std::uint32_t> ids{
        {"here", open(a, windowNamed("here"))},
        {"nowhere", open(a, windowNamed("nowhere", false, std::vector<SpaceId>{}))},
        {"elsewhere", open(a, windowNamed("elsewhere", false, std::vector<SpaceId>{other}))},
        {"minElsewhere", open(a, windowNamed("min", true, std::vector<SpaceId>{other}))}};
    startStore();
    for (auto& [name, id] : ids) ASSERT_TRUE(has(id)) << name;
    WindowStoreSeed::recency(*store) =
        Recency({ids["here"], ids["nowhere"], ids["elsewhere"], ids["minElsewhere"]});
    prefs.set(Prefs::Switch::minimized, c.minimized);
    prefs.set(Prefs::Switch::allDesktops, c.allDesktops);

    std::vector<std::string> listed;
    for (auto id : this->listed())
        for (auto& [name, known] : ids)
            if (known == id) listed.push_back(name);
    EXPECT_EQ(listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotFilter,
    ::testing::Values(
        FilterCase{"Defaults", true, true, {"here", "nowhere", "elsewhere", "minElsewhere"}},
        FilterCase{"CurrentDesktopOnly", true, false, {"here", "nowhere", "minElsewhere"}},
        FilterCase{"NoMinimised", false, true, {"here", "nowhere", "elsewhere"}},
        FilterCase{"NeitherSwitch", false, false, {"here", "nowhere"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pennik
