/*
 * Pins down how Prefs reads the switches and the hold key from a SimDefaults store, and how a
 * HoldKey becomes a stored text or words on the screen. Prefs goes to the store at each read, and
 * a value of the wrong type counts as if the key were absent, so the default applies. The
 * bookkeeping flags take another path: they are read straight from the store with boolForKey,
 * which converts numbers and texts. The HoldKey tests at the end need no store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimDefaults.h"
#include "settings/Prefs.h"

namespace pennik {
namespace {

using Switch = Prefs::Switch;

TEST(Prefs, EmptyStoreIsAllOnButOneScreenAndCommand) {
    SimDefaults defaults;
    Prefs prefs(defaults);
    for (Switch s : Prefs::allSwitches)
        EXPECT_EQ(prefs.isOn(s), s != Switch::thisScreenOnly) << prefs.key(s);
    EXPECT_EQ(prefs.hold(), HoldKey::command);
    // Reading never writes defaults for absent keys.
    EXPECT_TRUE(defaults.all().empty());
}

// These texts are the keys in the store: with one renamed, a choice saved under the old key would
// no longer be found and the switch would go back to its default.
TEST(Prefs, KeysAreTheCaseNamesInOrder) {
    std::vector<std::string> keys;
    for (Switch s : Prefs::allSwitches) keys.emplace_back(Prefs::key(s));
    EXPECT_EQ(keys, (std::vector<std::string>{"sameApp", "allDesktops", "minimized", "numbers",
                                              "desktopAlone", "thisScreenOnly"}));
}

TEST(Prefs, SetStoresABooleanAndLeavesTheOthers) {
    for (Switch changed : Prefs::allSwitches) {
        SimDefaults defaults;
        Prefs prefs(defaults);
        // For thisScreenOnly this equals the default, and the value must be stored all the same.
        prefs.set(changed, false);
        EXPECT_EQ(defaults.stored(std::string(Prefs::key(changed))), Value(false));
        // With numbers changed, for example, numbers and thisScreenOnly read false and the other
        // four true, which shows that set() touched a single key.
        for (Switch s : Prefs::allSwitches)
            EXPECT_EQ(prefs.isOn(s), s != changed && Prefs::byDefault(s));
        prefs.set(changed, true);
        EXPECT_EQ(defaults.stored(std::string(Prefs::key(changed))), Value(true));
        EXPECT_TRUE(prefs.isOn(changed));
    }
}

TEST(Prefs, OnlyAStoredBooleanCounts) {
    struct Case {
        Value stored;
        bool on;
    };
    // Numbers, texts and arrays all leave the switch at its default, which is on: even 0 and "NO"
    // do not turn it off. The store therefore has to keep a boolean false apart from the number 0.
    const std::vector<Case> cases = {
        {Value(false), false}, {Value(true), true},
        {Value("YES"), true},  {Value("NO"), true},
        {Value(0), true},      {Value(0.0), true},
        {Value("0"), true},    {Value(Value::Array{Value(false)}), true},
    };
    for (auto& c : cases) {
        SimDefaults defaults({{"numbers", c.stored}});
        EXPECT_EQ(Prefs(defaults).isOn(Switch::numbers), c.on);
    }
    // The one switch that is off until set stays off for anything but true.
    const std::vector<Case> offCases = {
        {Value(true), true}, {Value(false), false}, {Value("YES"), false}, {Value(1), false}};
    for (auto& c : offCases) {
        SimDefaults defaults({{"thisScreenOnly", c.stored}});
        EXPECT_EQ(Prefs(defaults).isOn(Switch::thisScreenOnly), c.on);
    }
}

TEST(Prefs, ReadsTheStoreAtEachUse) {
    SimDefaults defaults;
    Prefs prefs(defaults);
    EXPECT_TRUE(prefs.isOn(Switch::minimized));
    // seed() changes the store without going through prefs, so a value remembered from the read
    // above would fail the next check.
    defaults.seed("minimized", false);
    EXPECT_FALSE(prefs.isOn(Switch::minimized));
    defaults.seed("hold", "option");
    EXPECT_EQ(prefs.hold(), HoldKey::option);
}

TEST(Prefs, HoldByRawValueElseCommand) {
    struct Case {
        Value stored;
        HoldKey hold;
    };
    // The stored text must match exactly: a capital letter or a trailing space already makes it
    // unknown, and unknown texts and other types give command.
    const std::vector<Case> cases = {
        {Value("option"), HoldKey::option},  {Value("command"), HoldKey::command},
        {Value("Option"), HoldKey::command}, {Value("alt"), HoldKey::command},
        {Value(""), HoldKey::command},       {Value("option "), HoldKey::command},
        {Value(1), HoldKey::command},        {Value(true), HoldKey::command},
    };
    for (auto& c : cases) {
        SimDefaults defaults({{Prefs::kHold, c.stored}});
        EXPECT_EQ(Prefs(defaults).hold(), c.hold);
    }
}

TEST(Prefs, BookkeepingFlagsUseThePlainBooleanRead) {
    SimDefaults defaults;
    // An absent flag reads as false, so a step that was never recorded counts as not done.
    EXPECT_FALSE(defaults.boolForKey(Prefs::kDidFirstLaunch));
    EXPECT_FALSE(defaults.boolForKey(Prefs::kDidRegisterLogin));
    defaults.set(Prefs::kDidFirstLaunch, true);
    // Written out as literals to fix the texts behind the constants; the second check also shows
    // that setting one flag leaves the other alone.
    EXPECT_TRUE(defaults.boolForKey("didFirstLaunch"));
    EXPECT_FALSE(defaults.boolForKey("didRegisterLogin"));
}

// Another tool may have written a number or a text under a bookkeeping key.
TEST(Prefs, PlainBooleanReadOfNumbersAndTexts) {
    // Unlike isOn(), this read converts. A number is true unless it is zero, so 0.5 counts.
    // Leading spaces in a text are passed over, "-0012" is true in spite of its sign and zeros,
    // and a text such as "maybe" is false.
    const std::vector<std::pair<Value, bool>> cases{
        {Value(1), true},        {Value(0), false},    {Value(0.5), true},
        {Value("YES"), true},    {Value("Yes"), true}, {Value("true"), true},
        {Value("True"), true},   {Value("  y"), true}, {Value("7"), true},
        {Value("-0012"), true},  {Value("NO"), false}, {Value("false"), false},
        {Value("0"), false},     {Value(""), false},   {Value("  "), false},
        {Value("maybe"), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SimDefaults defaults({{Prefs::kDidFirstLaunch, cases[i].first}});
        EXPECT_EQ(defaults.boolForKey(Prefs::kDidFirstLaunch), cases[i].second) << "case " << i;
    }
}

TEST(HoldKey, RawValuesSignsAndOrder) {
    // Fatal on purpose: with fewer than two entries the indexing below would run past the end.
    ASSERT_EQ(allHoldKeys.size(), 2u);
    EXPECT_EQ(allHoldKeys[0], HoldKey::command);
    EXPECT_EQ(allHoldKeys[1], HoldKey::option);
    EXPECT_EQ(rawValue(HoldKey::command), "command");
    EXPECT_EQ(rawValue(HoldKey::option), "option");
    for (HoldKey k : allHoldKeys) EXPECT_EQ(holdKeyFromRaw(rawValue(k)), k);
    // The conversion itself reports an unknown text as nullopt; falling back to command is left to
    // Prefs::hold().
    EXPECT_EQ(holdKeyFromRaw("Command"), std::nullopt);
}

TEST(HoldKey, EachDesktopSaysTheKeyInItsOwnWords) {
    // On a PC keyboard the stored "command" is Alt and "option" is Super, as the key grabs have
    // them.
    struct Case {
        const DesktopWords& words;
        HoldKey key;
        std::string_view sign, name, chord, sticky;
    };
    // The same parts are joined differently: on the Mac the signs stand side by side, as in ⌃⌘Tab,
    // and on a PC a plus goes between them, as in Ctrl+Alt+Tab. Only on the Mac does the name
    // differ from the sign.
    const Case cases[] = {
        {DesktopWords::mac(), HoldKey::command, "⌘", "Command(⌘)", "⌘Tab", "⌃⌘Tab"},
        {DesktopWords::mac(), HoldKey::option, "⌥", "Option(⌥)", "⌥Tab", "⌃⌥Tab"},
        {DesktopWords::pc(), HoldKey::command, "Alt", "Alt", "Alt+Tab", "Ctrl+Alt+Tab"},
        {DesktopWords::pc(), HoldKey::option, "Super", "Super", "Super+Tab", "Ctrl+Super+Tab"},
    };
    for (const Case& c : cases) {
        const std::string what(c.chord);
        EXPECT_EQ(sign(c.key, c.words), c.sign) << what;
        EXPECT_EQ(name(c.key, c.words), c.name) << what;
        EXPECT_EQ(c.words.chord({sign(c.key, c.words), "Tab"}), c.chord) << what;
        // chord() keeps the order it is given, so the caller has to put control first.
        EXPECT_EQ(c.words.chord({c.words.control, sign(c.key, c.words), "Tab"}), c.sticky) << what;
    }
    // No parts give an empty text, with no stray plus.
    EXPECT_EQ(DesktopWords::pc().chord({}), "");
}

}  // namespace
}  // namespace pennik
