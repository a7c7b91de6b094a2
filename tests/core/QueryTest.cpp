#include "core/Query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pennik {
namespace {

// One key as a layout reports it: its letter by place on a US board (0: none) and the
// character the layout types with it.
struct Key {
    char place;
    char32_t character;
};

Query typed(const std::vector<Key>& keys) {
    Query q;
    for (Key k : keys) q.type(k.place, k.character);
    return q;
}

// "zoom" pressed on four layouts: the same word, other places.
const std::vector<Key> zoomUs = {{'z', U'z'}, {'o', U'o'}, {'o', U'o'}, {'m', U'm'}};
const std::vector<Key> zoomDe = {{'y', U'z'}, {'o', U'o'}, {'o', U'o'}, {'m', U'm'}};
const std::vector<Key> zoomFr = {{'w', U'z'}, {'o', U'o'}, {'o', U'o'}, {0, U'm'}};
const std::vector<Key> zoomDvorak = {{0, U'z'}, {'s', U'o'}, {'s', U'o'}, {'m', U'm'}};

struct MatchCase {
    const char* what;
    std::vector<Key> keys;
    std::vector<std::string> names;
    std::string title;
    bool matches;
};

TEST(QueryTest, EitherWholeReadingMatches) {
    const std::vector<MatchCase> cases = {
        {"us", zoomUs, {"Zoom"}, "", true},
        {"de", zoomDe, {"Zoom"}, "", true},
        {"fr", zoomFr, {"Zoom"}, "", true},
        {"dvorak", zoomDvorak, {"Zoom"}, "", true},
        {"the title too", zoomFr, {"Browser"}, "Zoom meeting", true},
        // The two-set search goes by place whatever the layout writes there.
        {"us ㅋㅋㅇ", {{'z', U'z'}, {'z', U'z'}, {'d', U'd'}}, {"카카오톡"}, "", true},
        {"fr ㅋㅋㅇ", {{'z', U'w'}, {'z', U'w'}, {'d', U'd'}}, {"카카오톡"}, "", true},
        {"de ㅋㅋㅇ", {{'z', U'y'}, {'z', U'y'}, {'d', U'd'}}, {"카카오톡"}, "", true},
        // A key without a place ends the place reading: it cannot match by places.
        {"fr place gap", {{'z', U'w'}, {0, U'm'}}, {"카카오톡"}, "", false},
        // Readings are never mixed key by key: German z and y swap places, so places yz and
        // characters zy, but no zz.
        {"no mixing", {{'y', U'z'}, {'z', U'y'}}, {"zz"}, "", false},
        {"shifted", {{'y', U'Z'}, {'o', U'O'}}, {"Zoom"}, "", true},
        {"umlaut", {{0, U'ü'}, {'b', U'b'}}, {"Übersicht"}, "", true},
        {"nothing", zoomDe, {"Terminal"}, "bash", false},
        {"empty matches all", {}, {""}, "", true},
    };
    for (const MatchCase& c : cases) {
        const Query q = typed(c.keys);
        EXPECT_EQ(q.matches(Search::keysOfAll(c.names), Search::keysOf(c.title)), c.matches)
            << c.what;
    }
}

TEST(QueryTest, TheLineShowsWhatTheLayoutWrote) {
    struct Case {
        std::vector<Key> keys;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{{'z', U'z'}, {'z', U'z'}, {'d', U'd'}}, "ㅋㅋㅇ  ·  zzd"},
        {zoomDe, "ㅛㅐㅐㅡ  ·  zoom"},
        {zoomFr, "zoom"},  // no whole place reading: no jamo
        {{{'y', U'Z'}}, "ㅛ  ·  z"},
        {{{'q', 0}, {'w', 0}}, "ㅂㅈ  ·  qw"},  // no layout known: the places stand for it
        {{{0, 0}, {0, U'\t'}}, ""},             // keys that type nothing are not typed
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.keys).line(), c.line) << c.line;
}

TEST(QueryTest, EraseTakesBackOneKeyOfEachReading) {
    Query q = typed({{'z', U'z'}, {0, U'ü'}, {'k', U'k'}});
    EXPECT_FALSE(q.placesWhole());
    EXPECT_EQ(q.text(), "zük");
    q.erase();
    q.erase();
    EXPECT_TRUE(q.placesWhole());
    EXPECT_EQ(q.text(), "z");
    EXPECT_EQ(q.places(), "z");
    q.erase();
    q.erase();  // nothing left: no harm
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.line(), "");
}

TEST(QueryTest, EveryNameMatchesOnItsOwn) {
    // A Korean desktop's terminal, found by each of its names but never across two.
    const Search::Keys names = Search::keysOfAll({"터미널", "Terminal", "xterm", "XTerm"});
    for (const char* query : {"xjal", "xas", "term", "minal", "xterm"})
        EXPECT_TRUE(Query::ofLetters(query).matches(names, {})) << query;
    EXPECT_FALSE(Query::ofLetters("fterminal").matches(names, {}));  // 널 ends in f, then Terminal
    EXPECT_FALSE(Query::ofLetters("alxterm").matches(names, {}));
    const Search::Keys latin = Search::keysOfAll({"Firefox", "firefox-esr"});
    EXPECT_FALSE(latin.hasSyllable);
    EXPECT_TRUE(latin.initials.empty());
    EXPECT_TRUE(Query::ofLetters("esr").matches(latin, {}));
    EXPECT_FALSE(Query::ofLetters("x").matches(Search::keysOfAll({}), {}));
}

}  // namespace
}  // namespace pennik
