#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "input/KeyTap.h"

namespace pennik {
namespace {

using C = Command;

struct Case {
    std::int64_t code;
    bool shift;
    bool repeated;
    std::optional<Command> expected;
};

TEST(KeyCommand, MapsEachKeyWithShiftAndRepeat) {
    const std::vector<Case> cases = {
        // Picking keys never pick twice from one long press.
        {36, false, false, C::pick()},
        {36, true, false, C::pick()},
        {36, false, true, std::nullopt},
        {49, false, false, C::pick()},
        {49, false, true, std::nullopt},
        {76, false, false, C::pick()},
        {76, false, true, std::nullopt},
        // Tab and grave move, backwards with Shift, and keep moving on repeat.
        {48, false, false, C::next()},
        {48, true, false, C::previous()},
        {48, false, true, C::next()},
        {48, true, true, C::previous()},
        {50, false, false, C::next()},
        {50, true, true, C::previous()},
        // Delete tells a repeat apart; Escape cancels on repeat too.
        {51, false, false, C::backspace(false)},
        {51, true, true, C::backspace(true)},
        {53, false, false, C::cancel()},
        {53, false, true, C::cancel()},
        // Forward Delete closes once per press.
        {117, false, false, C::close()},
        {117, true, false, C::close()},
        {117, false, true, std::nullopt},
        // Arrows, also repeated.
        {123, false, false, C::left()},
        {124, false, true, C::right()},
        {125, true, false, C::down()},
        {126, false, true, C::up()},
        // Digits 1-9 of the top row; note 5 and 6 are out of code order.
        {18, false, false, C::number(1)},
        {19, false, false, C::number(2)},
        {20, false, false, C::number(3)},
        {21, false, false, C::number(4)},
        {23, false, false, C::number(5)},
        {22, false, false, C::number(6)},
        {26, false, false, C::number(7)},
        {28, false, false, C::number(8)},
        {25, true, false, C::number(9)},
        {18, false, true, std::nullopt},
        // 0 key, keypad digits and F1 pick nothing.
        {29, false, false, std::nullopt},
        {82, false, false, std::nullopt},
        {83, false, false, std::nullopt},
        {92, false, false, std::nullopt},
        {122, false, false, std::nullopt},
        // Letters: Shift keeps them lowercase, a repeat types nothing.
        {12, true, false, C::type('q')},
        {0, false, true, std::nullopt},
        // Codes outside the tables.
        {24, false, false, std::nullopt},
        {127, false, false, std::nullopt},
        {128, false, false, std::nullopt},
        {-1, false, false, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), false, false, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyTap::command(c.code, c.shift, c.repeated), c.expected)
            << "code " << c.code << " shift " << c.shift << " repeated " << c.repeated;
    }
}

TEST(KeyCommand, LetterTableFollowsTheAnsiLayout) {
    // Code of each letter a..z on the ANSI keyboard.
    const std::int64_t codes[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                    45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    for (int i = 0; i < 26; ++i) {
        const char letter = static_cast<char>('a' + i);
        EXPECT_EQ(KeyTap::command(codes[i], false, false), C::type(letter)) << letter;
        EXPECT_EQ(KeyTap::command(codes[i], true, false), C::type(letter)) << letter;
    }
    // Nothing else types: every other code below 128 is a named key, a digit or nothing.
    int typing = 0;
    for (std::int64_t code = 0; code < 128; ++code) {
        auto command = KeyTap::command(code, false, false);
        if (command && command->holds<Command::Type>()) ++typing;
    }
    EXPECT_EQ(typing, 26);
}

TEST(KeyCommand, TheLayoutsCharacterTravelsWithTheKey) {
    struct LayoutCase {
        std::int64_t code;
        char32_t character;
        bool repeated;
        std::optional<Command> expected;
    };
    const std::vector<LayoutCase> cases = {
        // A letter's place keeps its letter; the layout's character goes along (German z on y).
        {16, U'z', false, C::type('y', U'z')},
        {12, U'a', false, C::type('q', U'a')},
        // AZERTY's m and Dvorak's z sit where a US board has no letter: they type by character.
        {41, U'm', false, C::type(0, U'm')},
        {44, U'z', false, C::type(0, U'z')},
        {33, U'ü', false, C::type(0, U'ü')},
        {1200, U'ß', false, C::type(0, U'ß')},  // a key the board has no place for
        {41, U'm', true, std::nullopt},
        // Without a letter's place, only a letter types.
        {41, U';', false, std::nullopt},
        {44, 0, false, std::nullopt},
        // Digits pick by place, whatever the layout writes there (AZERTY's & and é).
        {18, U'&', false, C::number(1)},
        {19, U'é', false, C::number(2)},
        // Named keys stay what they are.
        {49, U' ', false, C::pick()},
        {51, U'\b', false, C::backspace(false)},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(KeyTap::command(c.code, false, c.repeated, c.character), c.expected)
            << "code " << c.code << " character " << static_cast<std::uint32_t>(c.character);
}

TEST(KeyCommand, DescribeNamesCaseAndPayload) {
    EXPECT_EQ(describe(C::open(true, false, true)),
              "open(backward: true, sameApp: false, sticky: true)");
    EXPECT_EQ(describe(C::backspace(true)), "backspace(repeated: true)");
    EXPECT_EQ(describe(C::type('k')), "type(k)");
    EXPECT_EQ(describe(C::type('k', U'k')), "type(k)");
    EXPECT_EQ(describe(C::type('y', U'z')), "type(y, U+007A)");
    EXPECT_EQ(describe(C::type(0, U'ü')), "type(U+00FC)");
    EXPECT_EQ(describe(C::number(7)), "number(7)");
    EXPECT_EQ(describe(C::release()), "release");
    EXPECT_NE(C::open(true, false, false), C::open(false, false, false));
    EXPECT_NE(C::next(), C::previous());
}

}  // namespace
}  // namespace pennik
