// The Wayland keyboard's translation by place, on keymaps made from layout names.
#include "platform/wayland/WaylandKeyMap.h"

#include <gtest/gtest.h>

#include "platform/KeySource.h"

namespace pennik {
namespace {

// One map serves the whole suite, so modifiers and group set by one test would carry over into the
// next. The tests that set them put everything back to zero at their end.
class WaylandKeyMapTest : public ::testing::Test {
  protected:
    // Three layouts in one keymap, as a user with a layout switch has them: the group picks.
    static void SetUpTestSuite() { map = WaylandKeyMap::fromNames("us,kr,de").release(); }
    // SetUpTestSuite released the map from its smart pointer, so the suite has to delete it. If
    // the keymap could not be made the pointer is null, and the delete does nothing.
    static void TearDownTestSuite() {
        delete map;
        map = nullptr;
    }
    // Looks a key up by its place name, such as AB01. An unknown name fails the test but does not
    // stop it: the lookup goes on with key 0.
    static std::uint32_t key(const char* name) {
        auto k = map->keyByName(name);
        EXPECT_TRUE(k) << name;
        return k.value_or(0);
    }
    static inline WaylandKeyMap* map = nullptr;
};

// The values are the group numbers given to setModifiers, so their order must stay that of the
// names in "us,kr,de".
enum Group : std::uint32_t { us, kr, de };

TEST_F(WaylandKeyMapTest, KeysKeepTheirPlaceAndTypeWhatTheLayoutTypes) {
    ASSERT_NE(map, nullptr);
    const std::uint32_t shift = map->mask("Shift");
    struct Case {
        Group group;
        const char* name;
        bool shifted;
        std::int64_t virtualKey;
        char32_t character;
    };
    // The virtual key follows the place and the character follows the layout. AB01 is 6 in all
    // three groups, yet types z in us and y in de; AD06 is 16 in both and types them the other way
    // round. Keys that type no character, such as FK01 and LEFT, give 0.
    const Case cases[] = {
        {us, "TAB", false, 48, U'\t'}, {kr, "TAB", false, 48, U'\t'}, {de, "TAB", false, 48, U'\t'},
        {us, "AB01", false, 6, U'z'},  {kr, "AB01", false, 6, U'z'},  {de, "AB01", false, 6, U'y'},
        {us, "AB01", true, 6, U'Z'},   {de, "AB01", true, 6, U'Y'},   {us, "AD06", false, 16, U'y'},
        {de, "AD06", false, 16, U'z'}, {kr, "AC01", false, 0, U'a'},  {de, "AE02", true, 19, U'"'},
        {us, "AE02", true, 19, U'@'},  {us, "TLDE", false, 50, U'`'}, {de, "AC10", false, 41, U'ö'},
        {us, "FK01", false, 122, 0},   {us, "LEFT", false, 123, 0},
    };
    for (const Case& c : cases) {
        map->setModifiers(c.shifted ? shift : 0, 0, 0, c.group);
        const std::uint32_t k = key(c.name);
        EXPECT_EQ(map->virtualKey(k), c.virtualKey) << c.name << " in group " << c.group;
        EXPECT_EQ(map->character(k), c.character) << c.name << " in group " << c.group;
    }
    map->setModifiers(0, 0, 0, 0);
}

TEST_F(WaylandKeyMapTest, KeysWithoutAPlaceGetCodesOfTheirOwn) {
    ASSERT_NE(map, nullptr);
    // The Korean board's Hangul key has no place on the Mac's board.
    const std::uint32_t hangul = key("HNGL");
    // A key with no place still needs a code distinct from other keys, so its own number is added
    // to kUnplaced. The next check shows the same sum for a number as large as 100000.
    EXPECT_EQ(map->virtualKey(hangul), WaylandKeyMap::kUnplaced + hangul);
    EXPECT_EQ(map->virtualKey(100000), WaylandKeyMap::kUnplaced + 100000);
}

TEST_F(WaylandKeyMapTest, ModifiersReadAsTheMacFlagsInEveryGroup) {
    ASSERT_NE(map, nullptr);
    struct Case {
        const char* modifier;
        std::uint64_t flag;
    };
    const Case cases[] = {
        {"Shift", kFlagShift},
        {"Control", kFlagControl},
        {"Mod1", kFlagCommand},
        {"Mod4", kFlagAlternate},
        {"Lock", WaylandKeyMap::kFlagCapsLock},
    };
    for (std::uint32_t group : {us, kr, de})
        for (const Case& c : cases) {
            map->setModifiers(map->mask(c.modifier), 0, 0, group);
            EXPECT_EQ(map->flags(), c.flag) << c.modifier << " in group " << group;
            // Latched and locked modifiers count as held too.
            map->setModifiers(0, 0, map->mask(c.modifier), group);
            EXPECT_EQ(map->flags(), c.flag) << c.modifier << " locked, in group " << group;
        }
    // Mod1 and Shift are held while Mod2 is locked. The flags must equal Command and Shift
    // exactly, so a bit added for Mod2 would fail the comparison.
    map->setModifiers(map->mask("Mod1") | map->mask("Shift"), 0, map->mask("Mod2"), 0);
    EXPECT_EQ(map->flags(), kFlagCommand | kFlagShift) << "Num Lock is no flag";
    map->setModifiers(0, 0, 0, 0);
    EXPECT_EQ(map->flags(), 0u);
}

TEST_F(WaylandKeyMapTest, ModifierKeysAreToldFromOtherKeys) {
    ASSERT_NE(map, nullptr);
    for (const char* name : {"LALT", "LWIN", "LFSH", "RTSH", "LCTL", "RCTL", "CAPS"})
        EXPECT_TRUE(map->isModifier(key(name))) << name;
    for (const char* name : {"TAB", "AB01", "SPCE", "NMLK", "ESC"})
        EXPECT_FALSE(map->isModifier(key(name))) << name;
    // These codes agree with the flags above: Mod1 reads as Command and the left Alt key as 55,
    // Mod4 reads as Alternate and the left Win key as 58.
    EXPECT_EQ(map->virtualKey(key("LALT")), 55);
    EXPECT_EQ(map->virtualKey(key("LWIN")), 58);
    EXPECT_TRUE(map->repeats(key("AB01")));
    EXPECT_FALSE(map->repeats(key("LALT")));
}

TEST(WaylandKeyMapText, TheCompositorsTextCompilesAndBadTextDoesNot) {
    // The text as a compositor sends it: zero-terminated, from a keymap of names.
    auto names = WaylandKeyMap::fromNames("de");
    ASSERT_NE(names, nullptr);
    std::string text = names->text();
    text.push_back('\0');
    auto sent = WaylandKeyMap::fromText(text);
    ASSERT_NE(sent, nullptr);
    const std::uint32_t z = sent->keyByName("AB01").value_or(0);
    EXPECT_EQ(sent->virtualKey(z), 6);
    EXPECT_EQ(sent->character(z), U'y');
    EXPECT_EQ(WaylandKeyMap::fromText("xkb_keymap { nonsense"), nullptr);
    // A lone terminator is text with nothing in it, and is refused like malformed text.
    EXPECT_EQ(WaylandKeyMap::fromText(std::string_view("\0", 1)), nullptr);
    EXPECT_EQ(WaylandKeyMap::fromNames("no-such-layout"), nullptr);
}

}  // namespace
}  // namespace pennik
