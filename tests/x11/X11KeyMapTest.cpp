// Key codes by physical position and modifier bits by the server's mapping.
#include <gtest/gtest.h>

#include <cstdlib>

#include "input/KeyTap.h"
#include "platform/x11/X11KeyMap.h"
#include "platform/x11/XcbXkb.h"
#include "tests/x11/fixture/DesktopEnvironment.h"

namespace pennik {
namespace {

constexpr std::uint64_t kCmd = kFlagCommand;
constexpr std::uint64_t kOpt = kFlagAlternate;

std::array<std::string, 256> evdevNames() {
    std::array<std::string, 256> names;
    names[23] = "TAB";
    names[49] = "TLDE";
    names[38] = "AC01";
    names[10] = "AE01";
    names[64] = "LALT";
    names[108] = "RALT";
    names[133] = "LWIN";
    names[50] = "LFSH";
    names[37] = "LCTL";
    names[77] = "NMLK";
    names[200] = "I200";  // a key the Mac's board has no place for
    return names;
}

TEST(X11KeyMap, KeysMapByPlaceAndModifiersByTheServersRows) {
    // Shift, Lock, Control, Mod1 (Alt), Mod2 (Num Lock), Mod3, Mod4 (Super), Mod5 (AltGr).
    std::array<std::vector<std::uint8_t>, 8> rows{
        {{50}, {66}, {37}, {64, 0}, {77}, {}, {133}, {108}}};
    X11KeyMap map(evdevNames(), rows);
    struct Case {
        std::uint8_t keycode;
        std::int64_t virtualKey;
    };
    for (Case c : {Case{23, KeyTap::kTab}, Case{49, KeyTap::kGrave}, Case{38, 0}, Case{10, 18},
                   Case{64, 55}, Case{133, 58}, Case{200, X11KeyMap::kUnplaced + 200},
                   Case{201, X11KeyMap::kUnplaced + 201}}) {
        SCOPED_TRACE(static_cast<int>(c.keycode));
        EXPECT_EQ(map.virtualKey(c.keycode), c.virtualKey);
    }
    EXPECT_EQ(map.keycodes(KeyTap::kTab), std::vector<std::uint8_t>{23});
    EXPECT_EQ(map.commandMask(), XCB_MOD_MASK_1);
    EXPECT_EQ(map.optionMask(), XCB_MOD_MASK_4);
    EXPECT_EQ(map.numLockMask(), XCB_MOD_MASK_2);
    EXPECT_EQ(map.modifierBits(64), XCB_MOD_MASK_1);
    EXPECT_EQ(map.modifierBits(23), 0);

    // Num Lock and AltGr say nothing the decision reads.
    EXPECT_EQ(map.flags(XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_5), kCmd);
    EXPECT_EQ(map.flags(XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL),
              kOpt | kFlagShift | kFlagControl);
    EXPECT_EQ(map.xModifiers(kCmd | kFlagShift), XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(map.xModifiers(kOpt), XCB_MOD_MASK_4);
}

TEST(X11KeyMap, AltMovedOrSharedWithSuperFollowsTheMapping) {
    // Alt on Mod3, Super beside it on the same row: Command wins the bit.
    std::array<std::vector<std::uint8_t>, 8> rows{{{50}, {}, {37}, {}, {}, {64, 133}, {}, {}}};
    X11KeyMap map(evdevNames(), rows);
    EXPECT_EQ(map.commandMask(), XCB_MOD_MASK_3);
    EXPECT_EQ(map.optionMask(), 0);
    EXPECT_EQ(map.numLockMask(), 0);
    EXPECT_EQ(map.flags(XCB_MOD_MASK_3), kCmd);
    EXPECT_EQ(map.xModifiers(kOpt), 0);  // no bit: nothing can be grabbed for it
}

TEST(X11KeyMap, TheServersOwnKeyboardReadsTheSame) {
    x11test::DesktopEnvironment::desktop();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    auto use = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
    ASSERT_TRUE(use && use->supported);
    std::free(use);
    auto map = X11KeyMap::read(c, 2.0);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->virtualKey(23), KeyTap::kTab);
    EXPECT_EQ(map->virtualKey(49), KeyTap::kGrave);
    EXPECT_EQ(map->virtualKey(38), 0);  // A on a US board, Q on a French one, ㅁ on a Korean one
    EXPECT_EQ(map->virtualKey(64), 55);
    EXPECT_EQ(map->commandMask(), XCB_MOD_MASK_1);
    EXPECT_EQ(map->optionMask(), XCB_MOD_MASK_4);
    EXPECT_EQ(map->numLockMask(), XCB_MOD_MASK_2);
    xcb_disconnect(c);
}

}  // namespace
}  // namespace pennik
