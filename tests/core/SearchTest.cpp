#include "core/Search.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pennik {
namespace {

struct KeysCase {
    std::string text;
    std::string full;
    std::string initials;
};

TEST(SearchTest, Keys) {
    const std::vector<KeysCase> cases = {
        {"", "", ""},
        {"카카오톡", "zkzkdhxhr", "zzdx"},
        {"KakaoTalk", "kakaotalk", "kakaotalk"},
        {"닭", "ekfr", "e"},
        {"값", "rkqt", "r"},
        {"과", "rhk", "r"},
        {"뷁", "qnpfr", "q"},
        {"빨", "qkf", "q"},
        {"Visual Studio Code", "visualstudiocode", "visualstudiocode"},
        {"카톡 PC", "zkxhrpc", "zxpc"},
        {"한글 문서.hwp", "gksrmfanstj.hwp", "grat.hwp"},
        {"\u1100\u1161\u11A8", "rkr", "r"},             // decomposed 각
        {"\u1100\u1161", "rk", "r"},                    // decomposed 가
        {"가\u11A8", "rkr", "r"},                       // syllable + trailing jamo composes too
        {"ㅋㅋㅋ", "ㅋㅋㅋ", "ㅋㅋㅋ"},                 // compatibility jamo stay
        {"a\tb\u00A0c", "a\tb\u00A0c", "a\tb\u00A0c"},  // only U+0020 vanishes
        {"   ", "", ""},
        {"Ünïcode ÉTÉ", "ünïcodeété", "ünïcodeété"},
        {"e\u0301", "\u00E9", "\u00E9"},     // composed before lowercasing
        {"ΟΔΟΣ ΣΑΣ", "οδοςσας", "οδοςσας"},  // final sigma needs context
        {"İ", "i\u0307", "i\u0307"},         // full, not simple, lowercase
        {"ＡＢ", "ａｂ", "ａｂ"},
        {"Google Chrome — 네이버", "googlechrome—spdlqj", "googlechrome—sdq"},
        {"🙂 메모", "🙂apah", "🙂aa"},
        {"漢字 123!", "漢字123!", "漢字123!"},
        {"힣", "glg", "g"},  // last syllable
        {std::string("\0a", 2), std::string("\0a", 2), std::string("\0a", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search::keys(c.text, false), c.full) << c.text;
        EXPECT_EQ(Search::keys(c.text, true), c.initials) << c.text;
    }
}

// A Hangul syllable from its three indexes, as UTF-8.
std::string syllable(int initial, int vowel, int final) {
    const char32_t c = 0xAC00 + (initial * 21 + vowel) * 28 + final;
    return {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
}

// Every entry of the three key tables, one position at a time, the others
// held at ㅇ, ㅡ and no final (keys d, m and nothing).
TEST(SearchTest, EveryJamoPositionHasItsKeys) {
    const std::vector<std::string> initials = {"r", "r", "s", "e", "e", "f", "a", "q", "q", "t",
                                               "t", "d", "w", "w", "c", "z", "x", "v", "g"};
    const std::vector<std::string> vowels = {"k",  "o",  "i",  "o",  "j",  "p",  "u",
                                             "p",  "h",  "hk", "ho", "hl", "y",  "n",
                                             "nj", "np", "nl", "b",  "m",  "ml", "l"};
    const std::vector<std::string> finals = {
        "",   "r",  "r", "rt", "s",  "sw", "sg", "e", "f", "fr", "fa", "fq", "ft", "fx",
        "fv", "fg", "a", "q",  "qt", "t",  "t",  "d", "w", "c",  "z",  "x",  "v",  "g"};
    ASSERT_EQ(initials.size(), 19u);
    ASSERT_EQ(vowels.size(), 21u);
    ASSERT_EQ(finals.size(), 28u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(Search::keys(syllable(i, 18, 0), false), initials[i] + "m") << "initial " << i;
        EXPECT_EQ(Search::keys(syllable(i, 18, 0), true), initials[i]) << "initial " << i;
    }
    for (int v = 0; v < 21; ++v)
        EXPECT_EQ(Search::keys(syllable(11, v, 0), false), "d" + vowels[v]) << "vowel " << v;
    for (int f = 0; f < 28; ++f) {
        EXPECT_EQ(Search::keys(syllable(11, 18, f), false), "dm" + finals[f]) << "final " << f;
        EXPECT_EQ(Search::keys(syllable(11, 18, f), true), "d") << "final " << f;
    }
}

TEST(SearchTest, Matches) {
    struct Case {
        std::string query, app, title;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"zzd", "카카오톡", "", true},   // initials of the name
        {"zkzk", "카카오톡", "", true},  // full keys
        {"dhxh", "카카오톡", "", true},
        {"zzz", "카카오톡", "", false},
        {"talk", "KakaoTalk", "", true},
        {"qkf", "", "빨간 사과", true},  // title, full keys
        {"rtk", "", "빨간 사과", false},
        {"qrt", "", "빨간 사과", true},  // title, initials (space dropped)
        {"studioc", "Visual Studio Code", "", true},
        {"zxpc", "", "카톡 PC", true},
        {"zzz", "", "ㅋㅋㅋ", false},
        {"", "", "", true},
        {"", "카카오톡", "제목", true},
        {"a", "", "", false},
        {"Talk", "KakaoTalk", "", false},  // the query is compared as typed
        {"kd", "카카오톡", "", true},      // across syllables
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search::matches(c.query, c.app, c.title), c.expected)
            << c.query << " / " << c.app << " / " << c.title;
        // The precomputed form gives the same answers.
        EXPECT_EQ(Search::matches(c.query, Search::keysOf(c.app), Search::keysOf(c.title)),
                  c.expected)
            << c.query << " / " << c.app << " / " << c.title;
    }
}

TEST(SearchTest, AsJamo) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"dkssud", "ㅇㅏㄴㄴㅕㅇ"},
        {"qwertyuiopasdfghjklzxcvbnm", "ㅂㅈㄷㄱㅅㅛㅕㅑㅐㅔㅁㄴㅇㄹㅎㅗㅓㅏㅣㅋㅌㅊㅍㅠㅜㅡ"},
        {"A1 z!", "A1 ㅋ!"},
        {"한a", "한ㅁ"},
        {"a\u0301b", "a\u0301ㅠ"},  // a letter with a mark is not a lone letter
        {"\u00E1", "\u00E1"},
        {"r\r\nk", "ㄱ\r\nㅏ"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Search::asJamo(text), expected) << text;
}

TEST(SearchTest, MalformedUtf8IsReplaced) {
    const std::string fffd = "\uFFFD";
    const std::vector<KeysCase> cases = {
        {"\xFF", fffd, fffd},
        {"ab\xFF"
         "cd",
         "ab" + fffd + "cd", "ab" + fffd + "cd"},
        {"\xC0\xAF", fffd + fffd, fffd + fffd},                    // overlong
        {"가\xE1\x80", "rk" + fffd + fffd, "r" + fffd + fffd},     // cut off: one per byte
        {"\xED\xA0\x80", fffd + fffd + fffd, fffd + fffd + fffd},  // encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search::keys(c.text, false), c.full);
        EXPECT_EQ(Search::keys(c.text, true), c.initials);
    }
    EXPECT_EQ(Search::asJamo("a\xFF"
                             "b"),
              "ㅁ" + fffd + "ㅠ");
    EXPECT_TRUE(Search::matches("rk", "가\xFF", ""));

    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        std::string bytes(rng() % 24, '\0');
        for (char& c : bytes) c = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x80 : rng() % 256);
        // Replaced the way every other text of the program is.
        for (bool initialsOnly : {false, true})
            EXPECT_EQ(Search::keys(bytes, initialsOnly),
                      Search::keys(validUtf8(bytes), initialsOnly));
        EXPECT_TRUE(isValidUtf8(Search::asJamo(bytes)));
    }
}

TEST(SearchTest, VeryLongTitles) {
    const std::size_t n = 100000;
    std::string latin(n, 'x');
    latin += "needle";
    EXPECT_TRUE(Search::matches("needle", "", latin));
    EXPECT_FALSE(Search::matches("needles", "", latin));

    std::string korean;
    for (std::size_t i = 0; i < n; ++i) korean += "가";
    korean += "톡";
    EXPECT_EQ(Search::keys(korean, true).size(), n + 1);
    EXPECT_TRUE(Search::matches("rkxhr", "", korean));

    std::string mixed = korean + "e\u0301";  // forces the general path over the whole text
    EXPECT_EQ(Search::keys(mixed, false).size(), 2 * n + 3 + 2);
    EXPECT_EQ(Search::asJamo(std::string(n, 'a') + "é").size(), 3 * n + 2);
}

// Prefixing "İx" sends any text through the general Unicode path; the result must be the
// lowercased prefix followed by the keys of the rest, whichever path the rest takes alone.
TEST(SearchTest, QuickPathAgreesWithGeneralPath) {
    const std::vector<std::string> pool = {
        "a",        "Z",      " ",      "1", ".",      "\t",      "가",     "힣",     "닭", "ㅋ",
        "\u1100",   "\u1161", "\u11A8", "é", "É",      "e\u0301", "\u0301", "\u0323", "Σ",  "σ",
        "ς",        "İ",      "ß",      "ẞ", "—",      "·",       "…",      "漢",     "Ａ", "ａ",
        "🙂",     "\u200D", "\u00A0", "Ω", "\u2126", "\u212B",  "Å",      "ﬁ",      "ǅ",  "\xFF",
        "\xE1\x80", "Ⅻ",      "ⓐ",      "Ⓐ", "𐐀",      "𐐨",       "\u0345", "ο",
    };
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        std::string rest = "x";
        for (int k = static_cast<int>(rng() % 8); k > 0; --k) rest += pool[rng() % pool.size()];
        for (bool initialsOnly : {false, true}) {
            ASSERT_EQ(Search::keys("İ" + rest, initialsOnly),
                      "i\u0307" + Search::keys(rest, initialsOnly))
                << rest;
        }
    }
}

}  // namespace
}  // namespace pennik
