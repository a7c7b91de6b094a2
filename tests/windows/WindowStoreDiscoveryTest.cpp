/*
 * Checks how the store gathers its window records and keeps them true to the simulated desktop. A
 * scan reads one application's windows through accessibility in a background job; the window list
 * supplies windows on other desktops that such a read does not reach. Results end up in the item
 * map, the recency order and the change counter, so the tests alter the desktop, let the work
 * settle and compare these. Much of it concerns bad input: late, wrongly typed or partial answers,
 * sizes at the limits, and window numbers that are used again.
 */
#include <limits>

#include "tests/windows/WindowStoreFixture.h"
#include "tests/windows/WindowStoreSeed.h"

namespace pennik {
namespace {

// No application was launched, so the pid belongs to nothing the store watches, and the job count
// must stay put.
TEST_F(WindowStoreTest, ScanOfUnwatchedProcessStartsNoRead) {
    startStore();
    const std::size_t before = jobs(QoS::userInitiated);
    store->scan(12345);
    settle();
    EXPECT_EQ(jobs(QoS::userInitiated), before);
}

class ScanCoalescing : public WindowStoreTest, public ::testing::WithParamInterface<int> {};

// Requests that arrive during a read are merged into one repeat, not queued. The total is
// therefore 2 jobs, the running read and its repeat, whether 1, 3 or 10 requests came in.
TEST_P(ScanCoalescing, RequestsDuringReadGiveExactlyOneMoreRead) {
    SimApp& a = launch("Slow");
    open(a, windowNamed("one"));
    a.latency = 0.2;
    startStore();
    // Taken after the start, so the store's first reads are not counted.
    const std::size_t before = jobs(QoS::userInitiated);
    store->scan(a.pid());
    dispatch().runFor(0.1);  // the read is under way
    // The application needs 0.2 s to answer, so after 0.1 s the read must still be open; otherwise
    // the requests below would not fall inside it.
    ASSERT_TRUE(store->app(a.pid())->scanning);
    for (int i = 0; i < GetParam(); ++i) store->scan(a.pid());
    settle();
    EXPECT_EQ(jobs(QoS::userInitiated) - before, 2u);
    EXPECT_FALSE(store->app(a.pid())->scanning);
    EXPECT_FALSE(store->app(a.pid())->again);
}

INSTANTIATE_TEST_SUITE_P(Requests, ScanCoalescing, ::testing::Values(1, 3, 10));

TEST_F(WindowStoreTest, ReadThatTimesOutChangesNothing) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    ASSERT_TRUE(has(w));
    const auto recency = store->recency().ids;
    const int before = changes;

    a.unresponsive = true;
    // The window really is gone, but the application cannot say so. A time-out must not be taken
    // for an empty answer, nor for proof of anything else, so the record stays until a read
    // succeeds.
    desk.close(w);
    const double asked = dispatch().now();
    store->scan(a.pid());
    settle();
    EXPECT_NEAR(dispatch().now() - asked, 0.6, 0.01);  // the messaging time-out, not 6 s
    EXPECT_TRUE(has(w));
    EXPECT_EQ(store->recency().ids, recency);
    EXPECT_EQ(changes, before);

    // The next answer is believed again.
    a.unresponsive = false;
    store->scan(a.pid());
    settle();
    EXPECT_FALSE(has(w));
    // The removal is announced once, by the read that succeeded.
    EXPECT_EQ(changes, before + 1);
}

// An application that stops answering after it listed its windows holds
// each window call up for the messaging time-out only, not the system's 6 s.
TEST_F(WindowStoreTest, WindowCallsOfAnAppThatStopsAnsweringAreCutOff) {
    SimApp& a = launch("A");
    open(a, windowNamed("doc"));
    open(a, windowNamed("notes"));
    startStore();
    a.latency = 0.05;
    const double asked = dispatch().now();
    store->scan(a.pid());
    // Each answer takes 0.05 s, so at 0.07 s the first is in and the calls to the windows are
    // under way.
    dispatch().runFor(0.07);  // "AXWindows" has answered
    ASSERT_TRUE(store->app(a.pid())->scanning);
    a.unresponsive = true;
    settle();
    EXPECT_FALSE(store->app(a.pid())->scanning);
    // The bound covers the whole scan of both windows, so a single call held up for the system's 6
    // s would already break it.
    EXPECT_LT(dispatch().now() - asked, 6.0);
}

// An empty subrole means the window offers none, which differs from one that offers an unknown
// name.
struct SizeCase {
    const char* name;
    std::optional<std::string> subrole;
    double width, height;
    bool minimized;
    const char* title;
    bool listed;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadThresholds : public WindowStoreTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ReadThresholds, AcceptsBySubroleAndSize) {
    const SizeCase& c = GetParam();
    SimApp& a = launch("A");
    // Size, subrole and minimised state are set before the window opens, so the store's first read
    // already meets the case.
    SimWindowSpec s = sized(c.title, c.width, c.height);
    s.subrole = c.subrole;
    s.minimized = c.minimized;
    const WindowId w = open(a, s);
    startStore();
    EXPECT_EQ(has(w), c.listed);
}

// The limits depend on the subrole, and both directions must reach them. A standard window needs
// 60 by 60, unless it is minimised: 100 by 20 then passes. A dialog needs 200 by 100. Floating and
// system windows are refused even at 1000 by 1000 with a title. Other or absent subroles need a
// title and 200 by 150, so an untitled window of 800 by 600 is left out while a titled one of
// exactly 200 by 150 is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadThresholds,
    ::testing::Values(SizeCase{"Standard", "AXStandardWindow", 60, 60, false, "", true},
                      SizeCase{"StandardNarrow", "AXStandardWindow", 59, 600, false, "t", false},
                      SizeCase{"StandardLow", "AXStandardWindow", 600, 59, false, "t", false},
                      SizeCase{"StandardLowMinimised", "AXStandardWindow", 100, 20, true, "", true},
                      SizeCase{"Dialog", "AXDialog", 200, 100, false, "", true},
                      SizeCase{"DialogNarrow", "AXDialog", 199, 300, false, "t", false},
                      SizeCase{"DialogLow", "AXDialog", 300, 99, false, "t", false},
                      SizeCase{"Floating", "AXFloatingWindow", 1000, 1000, false, "t", false},
                      SizeCase{"SystemDialog", "AXSystemDialog", 1000, 1000, false, "t", false},
                      SizeCase{"SystemFloating", "AXSystemFloatingWindow", 1000, 1000, false, "t",
                               false},
                      SizeCase{"OtherTitled", "AXUnknown", 200, 150, false, "t", true},
                      SizeCase{"OtherUntitled", "AXUnknown", 800, 600, false, "", false},
                      SizeCase{"OtherLow", "AXUnknown", 800, 149, false, "t", false},
                      SizeCase{"NoSubroleTitled", std::nullopt, 200, 150, false, "t", true},
                      SizeCase{"NoSubroleNarrow", std::nullopt, 199, 150, false, "t", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three windows drop out of the application's readable windows for different reasons. A record
// survives only for the one that is now on another desktop, where being absent from the read does
// not mean being closed.
TEST_F(WindowStoreTest, VanishedWindowsLeaveUnlessOnAnotherDesktop) {
    const SpaceId other = desk.addSpace(1);
    SimApp& a = launch("A");
    const WindowId closed = open(a, windowNamed("closed"));
    const WindowId moved = open(a, windowNamed("moved"));
    const WindowId unreadable = open(a, windowNamed("unreadable"));
    startStore();
    ASSERT_TRUE(has(closed) && has(moved) && has(unreadable));
    // Each window gets an image and a parked mark first, so that the checks can tell whether
    // removal clears these along with the record.
    for (WindowId w : {closed, moved, unreadable}) {
        images.put(w, Image::filled(4, 4, 0xFF00FF00));
        WindowStoreSeed::parked(*store).insert(w);
    }

    desk.close(closed);
    desk.window(moved).spaces = {other};
    desk.window(unreadable).noWindowNumber = true;  // still on this desktop
    const int before = changes;
    store->scan(a.pid());
    settle();

    for (WindowId gone : {closed, unreadable}) {
        EXPECT_FALSE(has(gone));
        EXPECT_FALSE(inRecency(gone));
        EXPECT_FALSE(store->parked().count(gone));
        EXPECT_FALSE(images.contains(gone));
    }
    ASSERT_TRUE(has(moved));
    // An entry taken from the window list carries no element, so its presence shows that the
    // record was kept and not rebuilt from the list.
    EXPECT_TRUE(store->items().at(moved).element);  // the old record, as read before
    EXPECT_TRUE(inRecency(moved));
    EXPECT_TRUE(images.contains(moved));
    // Two removals in one read make a single announcement.
    EXPECT_EQ(changes, before + 1);
}

// A window that appears is placed in the recency order just before the nearest known window
// beneath it on screen. Here C covers B and lies under A, so it goes between them and not to the
// front.
TEST_F(WindowStoreTest, NewWindowEntersInFrontOfWhatItCovers) {
    SimApp& a = launch("A");
    const WindowId wa = open(a, windowNamed("A"));
    const WindowId wb = open(a, windowNamed("B"));
    startStore();
    // Seeded by hand so that the starting order does not depend on how the first read arranged the
    // windows.
    WindowStoreSeed::recency(*store) = Recency({wa, wb});
    const WindowId wc = open(a, windowNamed("C"));
    // The window raised last ends up in front, so these calls run from the back to the front.
    desk.raise(wb);
    desk.raise(wc);
    desk.raise(wa);  // on screen: A, C, B
    settle();
    ASSERT_TRUE(has(wc));
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{wa, wc, wb}));
}

TEST_F(WindowStoreTest, NewWindowFindsWhatItCoversBeyondTheFirst64InTheStacking) {
    // On screen: w0, new, w1 … w68, w69, where only w0 and w69 are in the recency list, so
    // the window the new one covers lies 69 places further down.
    SimApp& a = launch("A");
    std::vector<WindowId> w;
    for (int i = 0; i < 70; ++i) {
        // Appended, not "w" + std::to_string(i): GCC 12 at -O3 takes that
        // insertion at the front for an overlapping copy (-Wrestrict).
        std::string name = "w";
        name += std::to_string(i);
        w.push_back(open(a, windowNamed(name)));
    }
    startStore();
    WindowStoreSeed::recency(*store) = Recency({w[0], w[69]});
    const WindowId added = open(a, windowNamed("new"));
    // Raising from 68 down to 1 leaves w1 uppermost of these, while w69 is never raised and stays
    // at the bottom.
    for (int i = 68; i >= 1; --i) desk.raise(w[static_cast<std::size_t>(i)]);
    desk.raise(added);
    desk.raise(w[0]);
    // These confirm the arrangement before the store looks at it; with w69 any higher, the search
    // would not have to go past 64 places.
    ASSERT_EQ(desk.stacking().size(), 71u);
    ASSERT_EQ(desk.stacking()[1], added);
    ASSERT_EQ(desk.stacking().back(), w[69]);
    settle();
    ASSERT_TRUE(has(added));
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{w[0], added, w[69]}));
}

struct ListOnlyCase {
    const char* name;
    const char* title;
    bool screenRecording;
    bool added;
    Size size = {300, 200};
};
// Test lists show the case's name, not its bytes.
void PrintTo(const ListOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowListOnly : public WindowStoreTest,
                       public ::testing::WithParamInterface<ListOnlyCase> {};

// The window stands on another desktop, so its record can come from the window list alone. It
// therefore has no element, and its size is the one the list gives.
TEST_P(WindowListOnly, AddsWindowsOnOtherDesktopsFromTheList) {
    const ListOnlyCase& c = GetParam();
    desk.settings.screenRecording = c.screenRecording;
    const SpaceId other = desk.addSpace(1);
    SimApp& a = launch("A");
    SimWindowSpec s = sized(c.title, c.size.width, c.size.height);
    s.subrole = std::nullopt;
    s.spaces = std::vector<SpaceId>{other};
    const WindowId w = open(a, s);
    // One point short of the 200 wide limit, this window must stay out in each case, with or
    // without the permission.
    SimWindowSpec small = sized("", 199, 600);
    small.spaces = std::vector<SpaceId>{other};
    const WindowId narrow = open(a, small);
    startStore();
    EXPECT_FALSE(has(narrow));
    ASSERT_EQ(has(w), c.added);
    // Looking up a window that was rightly left out would throw.
    if (!c.added) return;
    const WindowItem& item = store->items().at(w);
    EXPECT_EQ(item.pid, a.pid());
    EXPECT_FALSE(item.element);
    EXPECT_FALSE(item.minimized);
    EXPECT_EQ(item.size, c.size);
    EXPECT_TRUE(inRecency(w));
}

// Comparisons with this value are false, so a check that merely rejects sizes below the limit
// would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Without screen recording permission macOS withholds titles, so an untitled entry has to be
// accepted; with the permission a blank title is real and rules the window out. The size limit is
// 200 by 150 either way: a height of 150 passes and 149 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowListOnly,
    ::testing::Values(ListOnlyCase{"UntitledNoPermission", "", false, true},
                      ListOnlyCase{"UntitledPermission", "", true, false},
                      ListOnlyCase{"TitledPermission", "Notes", true, true},
                      ListOnlyCase{"Smallest", "", false, true, {200, 150}},
                      ListOnlyCase{"TooLow", "", false, false, {200, 149}},
                      ListOnlyCase{"WidthNotANumber", "", false, false, {kNaN, 200}},
                      ListOnlyCase{"HeightNotANumber", "", false, false, {300, kNaN}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListEntryCase {
    const char* name;
    const char* key;
    Value value;  // null: the key is missing
    bool kept;
    // Compared only for entries that are kept.
    std::string title;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const ListEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowListEntries : public WindowStoreTest,
                          public ::testing::WithParamInterface<ListEntryCase> {};

// One key of one entry is spoiled at a time. The untouched second window must be listed each time,
// so a bad entry costs no more than itself.
TEST_P(WindowListEntries, SkipsEntriesThatCannotBeRead) {
    const ListEntryCase& c = GetParam();
    desk.settings.screenRecording = true;
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    const WindowId plain = open(a, windowNamed("plain"));
    desk.window(w).listValues[c.key] = c.value;
    auto ids = idsOf(store->list(WindowStore::kOnScreenList));
    EXPECT_NE(std::find(ids.begin(), ids.end(), plain), ids.end());
    auto items = store->list(WindowStore::kOnScreenList);
    auto found = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.id == w; });
    ASSERT_EQ(found != items.end(), c.kept);
    if (c.kept) {
        EXPECT_EQ(found->title, c.title);
    }
}

// Builds bounds from just the fields given, so that a case can leave one out.
Value bounds(std::initializer_list<std::pair<const char*, Value>> fields) {
    Value v = Value::Dictionary{};
    for (auto& [k, f] : fields) v.set(k, f);
    return v;
}

// Layer, number, owner and bounds are required and must have the right type; alpha and name are
// optional. A layer of 0.0 is as good as 0, and an alpha that is text is treated like none.
// 4294967296 is 2^32, one more than a 32-bit number holds, and would turn into 0 if it were simply
// cut off. In the last name the stray byte and both bytes of the unfinished character each become
// one replacement character, three in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowListEntries,
    ::testing::Values(ListEntryCase{"LayerMissing", kCGWindowLayer, Value(), false, ""},
                      ListEntryCase{"LayerText", kCGWindowLayer, Value("0"), false, ""},
                      ListEntryCase{"LayerOne", kCGWindowLayer, Value(1), false, ""},
                      ListEntryCase{"LayerZeroAsDouble", kCGWindowLayer, Value(0.0), true, "doc"},
                      ListEntryCase{"AlphaTooLow", kCGWindowAlpha, Value(0.01), false, ""},
                      ListEntryCase{"AlphaMissing", kCGWindowAlpha, Value(), true, "doc"},
                      ListEntryCase{"AlphaText", kCGWindowAlpha, Value("0"), true, "doc"},
                      ListEntryCase{"NumberMissing", kCGWindowNumber, Value(), false, ""},
                      ListEntryCase{"NumberText", kCGWindowNumber, Value("5"), false, ""},
                      ListEntryCase{"NumberNegative", kCGWindowNumber, Value(-1), false, ""},
                      ListEntryCase{"NumberTooLarge", kCGWindowNumber, Value(4294967296LL), false,
                                    ""},
                      ListEntryCase{"OwnerMissing", kCGWindowOwnerPID, Value(), false, ""},
                      ListEntryCase{"OwnerText", kCGWindowOwnerPID, Value("501"), false, ""},
                      ListEntryCase{"BoundsMissing", kCGWindowBounds, Value(), false, ""},
                      ListEntryCase{"BoundsText", kCGWindowBounds, Value("0 0 10 10"), false, ""},
                      ListEntryCase{"BoundsWithoutHeight", kCGWindowBounds,
                                    bounds({{"X", 0}, {"Y", 0}, {"Width", 10}}), false, ""},
                      ListEntryCase{"NameMissing", kCGWindowName, Value(), true, ""},
                      ListEntryCase{"NameNumber", kCGWindowName, Value(5), true, ""},
                      ListEntryCase{"NameNotUtf8", kCGWindowName,
                                    Value("a\xff"
                                          "b\xe3\x81"),
                                    true,
                                    "a\xEF\xBF\xBD"
                                    "b\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AXValueCase {
    const char* name;
    const char* attribute;
    AXValue value;
    bool listed;
    std::string title;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const AXValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadValues : public WindowStoreTest, public ::testing::WithParamInterface<AXValueCase> {};

// An answer of the wrong type is handled as if the attribute were absent. A lost title becomes
// empty and a lost minimised state becomes false, but a window without a usable size is not
// listed.
TEST_P(ReadValues, ReadsWronglyTypedAnswersAsAbsent) {
    const AXValueCase& c = GetParam();
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    desk.window(w).axValues[c.attribute] = c.value;
    startStore();
    ASSERT_EQ(has(w), c.listed);
    if (!c.listed) return;
    EXPECT_EQ(store->items().at(w).title, c.title);
    // Holds for text such as "yes" as well, which must not be read as true.
    EXPECT_FALSE(store->items().at(w).minimized);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValues,
    ::testing::Values(AXValueCase{"TitleNumber", "AXTitle", AXValue(5), true, ""},
                      AXValueCase{"TitleNotUtf8", "AXTitle", AXValue("\xff\xfeok"), true,
                                  "\xEF\xBF\xBD\xEF\xBF\xBDok"},
                      AXValueCase{"SizeText", "AXSize", AXValue("800x600"), false, ""},
                      AXValueCase{"SizeAsPoint", "AXSize", AXValue(AXPointValue{{800, 600}}), false,
                                  ""},
                      AXValueCase{"MinimizedText", "AXMinimized", AXValue("yes"), true, "doc"},
                      AXValueCase{"SubroleNumberTitled", "AXSubrole", AXValue(3), true, "doc"}),
    [](const auto& info) { return std::string(info.param.name); });

// A window without a number has nothing to be recorded under. A subrole of the wrong type leaves
// only the title to go by, and this one has none. The third window shows that its neighbours do
// not spoil the read.
TEST_F(WindowStoreTest, WindowWithoutNumberOrUntitledUnknownSubroleIsSkipped) {
    SimApp& a = launch("A");
    const WindowId numberless = open(a, windowNamed("doc"));
    desk.window(numberless).noWindowNumber = true;
    SimWindowSpec s = windowNamed("");
    const WindowId odd = open(a, s);
    desk.window(odd).axValues["AXSubrole"] = AXValue(3);
    const WindowId fine = open(a, windowNamed("fine"));
    startStore();
    EXPECT_FALSE(has(numberless));
    EXPECT_FALSE(has(odd));
    EXPECT_TRUE(has(fine));
}

// Answers to "AXWindows" that are not a list of windows leave the records as
// they are; "no value" means no windows.
TEST_F(WindowStoreTest, BadWindowListsKeepRecordsAndNoValueEmpties) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    ASSERT_TRUE(has(w));
    const int before = changes;
    // The second answer holds one genuine window beside a number. Such a mixture is refused as a
    // whole, not read in part.
    for (AXValue bad : {AXValue("windows"),
                        AXValue(AXValue::Array{AXValue(desk.windowElement(w)), AXValue(7)})}) {
        a.axValues["AXWindows"] = bad;
        store->scan(a.pid());
        settle();
        EXPECT_TRUE(has(w));
        EXPECT_EQ(changes, before);
    }
    // The override has to go first, or the application would go on giving the bad answer.
    a.axValues.clear();
    a.windowsNoValue = true;
    store->scan(a.pid());
    settle();
    EXPECT_FALSE(has(w));
    EXPECT_EQ(changes, before + 1);
}

// A window number can pass to another application before the store has noticed that the old window
// closed. The record must then be replaced, not merged, and nothing kept for the old window may be
// carried over to the new one.
TEST_F(WindowStoreTest, ReusedWindowNumberIsANewWindow) {
    SimApp& a = launch("A");
    SimWindowSpec s = windowNamed("old");
    s.id = 300;
    open(a, s);
    SimApp& b = launch("B");
    startStore();
    ASSERT_EQ(store->items().at(300).pid, a.pid());
    images.put(300, Image::filled(4, 4, 0xFF0000FF));
    WindowStoreSeed::parked(*store).insert(300);

    desk.close(300);  // A has not been rescanned since
    s.title = "new";
    open(b, s);
    settle();
    ASSERT_TRUE(has(300));
    EXPECT_EQ(store->items().at(300).pid, b.pid());
    EXPECT_EQ(store->items().at(300).title, "new");
    EXPECT_FALSE(images.contains(300));
    EXPECT_FALSE(store->parked().count(300));
    // The number was in the recency order already, so adding the new window must not enter it
    // twice.
    EXPECT_EQ(std::count(store->recency().ids.begin(), store->recency().ids.end(), 300u), 1);

    // This late read of A no longer finds number 300. It may drop only records that still belong
    // to A, so the one now held for B has to survive.
    store->scan(a.pid());
    settle();
    ASSERT_TRUE(has(300));
    EXPECT_EQ(store->items().at(300).pid, b.pid());
}

}  // namespace
}  // namespace pennik
