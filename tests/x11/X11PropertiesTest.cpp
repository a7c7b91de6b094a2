// The property decoders against hostile and ordinary values; no server needed.
#include "platform/x11/X11Properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Utf8.h"

namespace pennik {
namespace {

// Builds raw property values by hand and passes them straight to the static decoders of
// X11Properties, with the type and format a server would report given as plain arguments. Byte
// strings become text and class values; lists of 32-bit words become cardinals, frame extents and
// icons, and the icon builders stack on the word packer. The tests share only constants and these
// stateless builders, so their order does not matter. One test also reads seed files from the
// source tree.
constexpr std::uint32_t kUtf8 = 300, kString = 31, kCompound = 301;
// 31 is the X protocol's predefined STRING atom. The other two are interned at run time on a real
// server, so any distinct numbers do here, as long as the "another type" row uses none of the
// three.
const X11Properties::TextTypes kTypes{kUtf8, kString, kCompound};

std::vector<std::uint8_t> bytes(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Packs the words in the machine's own byte order. The guard is there because an empty vector may
// have a null data(), which memcpy must not be given even for zero bytes.
std::vector<std::uint8_t> words(const std::vector<std::uint32_t>& w) {
    std::vector<std::uint8_t> out(w.size() * 4);
    if (!w.empty()) std::memcpy(out.data(), w.data(), out.size());
    return out;
}

// An expected nullopt means the value is no title at all, which is not the same as an empty
// string.
struct TextCase {
    const char* name;
    std::uint32_t type;
    std::uint8_t format;
    std::string raw;
    std::optional<std::string> expected;
};

TEST(X11Properties, TextInEveryEncoding) {
    // Values with a NUL inside need the explicit length, or the string would end at the NUL.
    // "\xC7" and "a" stand apart because a hex escape would swallow the a. In the GL row GQ1[ is
    // C7 D1 B1 DB with the top bits cleared, so both Korean rows spell the same text. An extended
    // segment's two length bytes count 128 × (first − 128) + (second − 128): 80 8D gives 13, which
    // is "big5-0", the 02 and six bytes of text.
    const std::vector<TextCase> cases = {
        {"utf8 Korean", kUtf8, 8, "카카오톡 — 대화", "카카오톡 — 대화"},
        {"utf8 invalid bytes cleaned", kUtf8, 8, "a\xFF\xC0z", "a\uFFFD\uFFFDz"},
        {"Latin-1 STRING", kString, 8, "caf\xE9", "café"},
        {"compound plain ASCII", kCompound, 8, "xterm", "xterm"},
        {"compound Latin-1 right half by default", kCompound, 8, "caf\xE9", "café"},
        {"compound Korean (KS C 5601 in GR)", kCompound, 8, "\x1B$)C\xC7\xD1\xB1\xDB ok",
         "한글 ok"},
        {"compound Korean in GL", kCompound, 8,
         "\x1B$(CG"
         "Q1[\x1B(B!",
         "한글!"},
        {"compound Chinese (GB 2312)", kCompound, 8, "\x1B$)A\xD6\xD0", "中"},
        {"compound Japanese (JIS X 0208)", kCompound, 8, "\x1B$)B\xC6\xFC", "日"},
        {"compound Latin-2 right half", kCompound, 8, "\x1B-B\xB1", "ą"},
        {"compound UTF-8 segment", kCompound, 8, "a\x1B%G\xE2\x82\xAC\x1B%@b", "a€b"},
        {"compound extended segment", kCompound, 8,
         std::string("\x1B%/1\x80\x89koi8-r\x02\xC1", 15), "а"},
        {"compound Big5 extended segment", kCompound, 8,
         std::string("\x1B%/2\x80\x8D"
                     "big5-0\x02\xA4\xA4\xA4\xE5\xB3\x5C",
                     19) +
             "!",
         "中文許!"},
        {"compound GBK extended segment", kCompound, 8,
         std::string("\x1B%/2\x80\x8C"
                     "GBK-0\x02\xD6\xD0\xCE\xC4\x81\x40",
                     18),
         "中文丂"},
        {"compound extended segment longer than the text", kCompound, 8,
         std::string("\x1B%/2\x80\xFF"
                     "gbk-0\x02\xD6\xD0",
                     14),
         "中"},
        {"compound Korean in the short designation", kCompound, 8, "\x1B$CGQ1[ \x1B(Bok",
         "한글 ok"},
        {"compound cut inside a double-byte character", kCompound, 8, "\x1B$)C\xC7", "\uFFFD"},
        {"compound unknown set", kCompound, 8, "\x1B$)Z\xC7\xD1x", "\uFFFDx"},
        {"compound set switched mid-character", kCompound, 8,
         "\x1B$)C\xC7"
         "a",
         "\uFFFDa"},
        {"compound truncated escape", kCompound, 8, "ab\x1B$", "ab"},
        {"first of a list", kUtf8, 8, std::string("one\0two", 7), "one"},
        {"empty is no title", kUtf8, 8, "", std::nullopt},
        {"only a NUL is no title", kUtf8, 8, std::string("\0x", 2), std::nullopt},
        {"another type", 999, 8, "abc", std::nullopt},
        {"not 8-bit", kUtf8, 32, "abcd", std::nullopt},
    };
    for (const TextCase& c : cases) {
        auto raw = bytes(c.raw);
        EXPECT_EQ(X11Properties::text(c.type, c.format, raw, kTypes), c.expected) << c.name;
    }
}

TEST(X11Properties, LongTextsAreCutAtACharacter) {
    std::string korean;
    for (int i = 0; i < 3000; ++i) korean += "한";  // 3 bytes each: 9000 bytes
    // The compound value carries the same text behind the escape that opens a UTF-8 segment, so
    // the cut is tried on both decoding paths.
    for (std::uint32_t type : {kUtf8, kCompound}) {
        std::string raw = type == kUtf8 ? korean : std::string("\x1B%G") + korean;
        auto title = X11Properties::text(type, 8, bytes(raw), kTypes);
        ASSERT_TRUE(title);
        EXPECT_LE(title->size(), X11Properties::kMaxTextBytes);
        // Stepping back to the start of a 3-byte character gives up two bytes at most, so a title
        // shorter than this was cut too early.
        EXPECT_GE(title->size(), X11Properties::kMaxTextBytes - 3);
        EXPECT_TRUE(isValidUtf8(*title));
    }
}

// The fuzz run starts from these seeds and grows inputs up to the largest:
// the long ones reach past the cut of long values, with the cut inside a
// character, and decode within the caps here too.
TEST(X11Properties, TheFuzzSeedsReachPastTheCutOfLongValues) {
    const std::string folder = PENNIK_SOURCE_DIR "/tests/fuzz/seeds-x11/";
    const auto seed = [&](const char* name) {
        std::ifstream in(folder + name, std::ios::binary);
        const std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), {});
        // The first byte of a seed file is not part of the value. A file that cannot be read gives
        // an empty vector, for which begin() + 1 would be out of range.
        return all.empty() ? all : std::vector<std::uint8_t>(all.begin() + 1, all.end());
    };
    // Read as STRING, each byte is a Latin-1 character of its own, and those from 0x80 up take two
    // bytes in UTF-8, so the same file also tries text that grows while it is decoded.
    const std::vector<std::pair<const char*, std::uint32_t>> texts{
        {"long-hangul.bin", kUtf8}, {"long-hangul.bin", kString}, {"long-compound.bin", kCompound}};
    for (const auto& [name, type] : texts) {
        SCOPED_TRACE(name);
        const auto bytes = seed(name);
        // Checks the seed itself: one shortened to just over the cap would still pass the size
        // checks below.
        EXPECT_GT(bytes.size(), 4 * X11Properties::kMaxTextBytes);
        const auto title = X11Properties::text(type, 8, bytes, kTypes);
        ASSERT_TRUE(title);
        EXPECT_TRUE(isValidUtf8(*title));
        EXPECT_GE(title->size(), X11Properties::kMaxTextBytes - 3);
        EXPECT_LE(title->size(), X11Properties::kMaxTextBytes);
        // The replacement character is valid UTF-8, so isValidUtf8 alone would not notice a
        // character broken at the cut.
        EXPECT_EQ(title->find("\xEF\xBF\xBD"), std::string::npos);  // no character half cut
    }
    // 300 × 2, scaled down to the cap, then a header that promises more than is there.
    const auto icon = X11Properties::icon(32, seed("wide-icon.bin"), 64);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, X11Properties::kMaxIconSide);
    // The height shrinks by the same factor as the width, to less than 2, and has to end at 1, not
    // 0.
    EXPECT_EQ(icon->height, 1);
}

TEST(X11Properties, CardinalsTakeWholeWordsOfFormat32Only) {
    auto raw = words({7, 8, 9});
    raw.push_back(1);  // a stray byte
    EXPECT_EQ(X11Properties::cardinals(32, raw), (std::vector<std::uint32_t>{7, 8, 9}));
    // The third argument limits how many words are taken.
    EXPECT_EQ(X11Properties::cardinals(32, raw, 2), (std::vector<std::uint32_t>{7, 8}));
    EXPECT_TRUE(X11Properties::cardinals(8, raw).empty());
    EXPECT_EQ(X11Properties::cardinal(32, raw), 7u);
    // Three bytes do not fill one word, so there is no value, not a partly filled one.
    EXPECT_EQ(X11Properties::cardinal(32, bytes("abc")), std::nullopt);
}

TEST(X11Properties, ClassAndFrameExtents) {
    auto cls = X11Properties::wmClass(bytes(std::string("xterm\0XTerm\0", 12)));
    EXPECT_EQ(cls.instance, "xterm");
    EXPECT_EQ(cls.className, "XTerm");
    // Without a NUL the whole value is the instance and the class stays empty.
    cls = X11Properties::wmClass(bytes("only"));
    EXPECT_EQ(cls.instance, "only");
    EXPECT_EQ(cls.className, "");

    auto e = X11Properties::frameExtents(32, words({1, 2, 20, 4}));
    ASSERT_TRUE(e);
    EXPECT_EQ((std::vector<int>{e->left, e->right, e->top, e->bottom}),
              (std::vector<int>{1, 2, 20, 4}));
    EXPECT_FALSE(X11Properties::frameExtents(32, words({1, 2, 3})));
    // All four words are present, but the last would be −16 as a signed int, so the whole value is
    // refused.
    EXPECT_FALSE(X11Properties::frameExtents(32, words({1, 2, 3, 0xFFFFFFF0})));
}

// One image as _NET_WM_ICON stores it: width, height, then the pixels. The single fill value lets
// a test tell from any pixel which image was picked.
std::vector<std::uint32_t> iconOf(std::uint32_t w, std::uint32_t h, std::uint32_t argb) {
    std::vector<std::uint32_t> out{w, h};
    out.insert(out.end(), static_cast<std::size_t>(w) * h, argb);
    return out;
}

// Images follow one another with no count or separator, so a reader finds the next header only by
// stepping over width × height pixels.
std::vector<std::uint32_t> concat(std::vector<std::vector<std::uint32_t>> parts) {
    std::vector<std::uint32_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(X11Properties, IconPicksTheSizeNearestWhatIsNeeded) {
    // 32 lies equally far from 16 and 48, and the larger must win. 512 is more than any image
    // offers, so the largest is taken.
    auto three = words(concat({iconOf(16, 16, 1), iconOf(48, 48, 2), iconOf(128, 128, 3)}));
    struct {
        int wanted, side;
    } cases[] = {{8, 16}, {32, 48}, {48, 48}, {100, 128}, {512, 128}};
    for (auto c : cases) {
        auto icon = X11Properties::icon(32, three, c.wanted);
        ASSERT_TRUE(icon) << c.wanted;
        EXPECT_EQ(icon->width, c.side) << c.wanted;
        // The pixel has to come from the same image as the width.
        EXPECT_EQ(icon->pixels->front(), static_cast<std::uint32_t>(c.side == 16   ? 1
                                                                    : c.side == 48 ? 2
                                                                                   : 3));
    }
}

TEST(X11Properties, IconHeadersAreCheckedAgainstTheBytesPresent) {
    // Promises more pixels than it holds, or billions: nothing.
    EXPECT_FALSE(X11Properties::icon(32, words({1000, 1000, 1, 2, 3}), 32));
    // In 32 bits this product wraps to 1, exactly the one pixel present, so the size check must
    // not be done in 32-bit arithmetic.
    EXPECT_FALSE(X11Properties::icon(32, words({0xFFFFFFFF, 0xFFFFFFFF, 1}), 32));
    // 65536 × 65536 wraps to 0 in 32 bits, which would match the empty rest.
    EXPECT_FALSE(X11Properties::icon(32, words({65536, 65536}), 32));
    EXPECT_FALSE(X11Properties::icon(32, words({0, 5}), 32));
    EXPECT_FALSE(X11Properties::icon(32, words({2}), 32));
    // The image is well formed; only the format is wrong.
    EXPECT_FALSE(X11Properties::icon(8, words(iconOf(2, 2, 5)), 32));
    // A good image followed by a bad header keeps the good one.
    auto good = X11Properties::icon(32, words(concat({iconOf(4, 2, 9), {40, 40, 1}})), 32);
    // The second header asks for 1600 pixels and has one. Its side of 40 is closer to the wanted
    // 32, so it must be dropped before sizes are compared.
    ASSERT_TRUE(good);
    EXPECT_EQ(good->width, 4);
    EXPECT_EQ(good->height, 2);
    EXPECT_EQ(good->pixels->size(), 8u);
}

TEST(X11Properties, BigIconsAreScaledDownToTheCap) {
    // Left half opaque red, right half transparent: the halves survive the averaging.
    const int side = 2 * X11Properties::kMaxIconSide;
    // Twice the cap wide and exactly the cap high: the width alone forces the scaling, and the
    // height must be halved with it.
    std::vector<std::uint32_t> raw{static_cast<std::uint32_t>(side),
                                   static_cast<std::uint32_t>(side / 2)};
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side; ++x) raw.push_back(x < side / 2 ? 0xFFFF0000u : 0u);
    auto icon = X11Properties::icon(32, words(raw), 1024);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, X11Properties::kMaxIconSide);
    EXPECT_EQ(icon->height, X11Properties::kMaxIconSide / 2);
    // The first and last pixels lie deep inside their halves, away from the edge where red and
    // transparent meet, so averaging must leave them exact.
    EXPECT_EQ(icon->pixels->front(), 0xFFFF0000u);
    EXPECT_EQ(icon->pixels->back(), 0u);
}

}  // namespace
}  // namespace pennik
