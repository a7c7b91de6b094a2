// Figures for the core logic on the sizes the switcher meets: one filter pass over 500
// windows, the layout of 200 tiles, and merging 100 new windows into a 500-window list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Grid.h"
#include "core/Recency.h"
#include "core/Search.h"

namespace {

using namespace pennik;

// One listed window, cut down to the two strings that the filter passes match a query against.
struct Window {
    std::string app, title;
};

std::vector<Window> windows() {
    const std::vector<std::string> apps = {
        "카카오톡", "크롬",        "Google Chrome",  "Visual Studio Code",
        "한글",     "메모",        "Safari",         "터미널",
        "Finder",   "네이버 웨일", "Slack",          "캘린더",
        "Xcode",    "미리보기",    "Microsoft Word", "Notion",
        "사진",     "iTerm2",
    };
    const std::vector<std::string> pieces = {
        "카카오톡 - 채팅",
        "네이버 뉴스",
        "GitHub Pull Request #1287",
        "main.cpp",
        "— 편집됨",
        "회의록 2024년 3월",
        "Inbox (42) - mail",
        "프로젝트 계획서.hwp",
        "YouTube",
        "장보기 목록",
        "README.md — pennik",
        "검색 결과",
        "Quarterly report final v2.docx",
        "src/core",
        "사진 보관함",
        "Terminal — zsh — 80×24",
        "일정",
        "Downloads",
    };
    // The fixed seed makes each call return the same 500 windows, so separate runs and the lists
    // built by other benchmarks here stay comparable. Indices come from a plain modulo because
    // mt19937's output is set by the standard, while a library's distributions may differ.
    std::mt19937 rng(2024);
    std::vector<Window> out;
    for (int i = 0; i < 500; ++i) {
        Window w{apps[rng() % apps.size()], {}};
        // Titles of 20 to 80 characters.
        std::size_t target = 20 + rng() % 61;
        while (true) {
            std::string next = w.title.empty() ? pieces[rng() % pieces.size()]
                                               : w.title + " " + pieces[rng() % pieces.size()];
            // Count characters, not bytes.
            std::size_t chars = 0;
            // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
            // code points: 메모 is six bytes but counts as 2.
            for (unsigned char c : next) chars += (c & 0xC0) != 0x80;
            // A piece that would overshoot is dropped and ends the title. The first piece is
            // exempt, so no title is empty: with a target of 20, "GitHub Pull Request #1287" (25
            // characters) is kept whole and the next test ends the loop.
            if (chars > target && !w.title.empty()) break;
            w.title = std::move(next);
            if (chars >= target) break;
        }
        out.push_back(std::move(w));
    }
    return out;
}

// Decomposed Hangul, as file names often arrive: each syllable as conjoining jamo.
std::string decomposed(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // Hangul syllables, U+AC00 to U+D7A3, are three bytes in UTF-8 with a lead byte from EA to
        // ED. The length test keeps the two reads after the lead inside the text.
        if (b >= 0xEA && b <= 0xED && i + 2 < text.size()) {
            char32_t c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            // The same lead bytes also cover code points outside the syllable block; those fall
            // through and are copied unchanged.
            if (c >= 0xAC00 && c <= 0xD7A3) {
                char32_t s = c - 0xAC00;
                // Syllables are ordered by lead, vowel and tail, with 28 tail slots per vowel and
                // 21 * 28 = 588 syllables per lead. For 한, U+D55C, s is 10588: lead 18, vowel 0,
                // tail 4, giving U+1112, U+1161 and U+11AB.
                char32_t parts[3] = {0x1100 + s / 588, 0x1161 + (s % 588) / 28, 0x11A7 + s % 28};
                // Tail slot 0 means no final consonant, so only two jamo are written; U+11A7 is
                // just the base of the tail numbering.
                for (int k = 0; k < (s % 28 ? 3 : 2); ++k) {
                    // Every jamo produced here lies between U+1100 and U+11C2, so the three-byte
                    // form always fits: U+1112 becomes E1 84 92.
                    out += static_cast<char>(0xE0 | (parts[k] >> 12));
                    out += static_cast<char>(0x80 | ((parts[k] >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (parts[k] & 0x3F));
                }
                i += 3;
                continue;
            }
        }
        // Copying one byte at a time keeps other multi-byte characters whole, since continuation
        // bytes (80 to BF) can never pass for a lead byte above.
        out += text[i++];
    }
    return out;
}

// Every tenth title decomposed, which sends it through full normalisation.
std::vector<Window> someDecomposed() {
    std::vector<Window> list = windows();
    // Indices 0, 10, up to 490: 50 of the 500 titles change, and the app names stay as they were.
    for (std::size_t i = 0; i < list.size(); i += 10) list[i].title = decomposed(list[i].title);
    return list;
}

void FilterPass(benchmark::State& state, const char* query) {
    // Static, so the list is built once, before the timed loop, and shared by all the queries
    // registered below.
    static const std::vector<Window> list = windows();
    for (auto _ : state) {
        int kept = 0;
        for (const Window& w : list) kept += Search::matches(query, w.app, w.title);
        // Makes the compiler treat the count as used; otherwise it could drop the matching whose
        // cost is measured.
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK_CAPTURE(FilterPass, z, "z")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPass, zz, "zz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPass, zzdx, "zzdx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPass, code, "code")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPass, gks, "gks")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPass, qwxq, "qwxq")->Unit(benchmark::kMicrosecond);  // matches nothing

// Both key sequences of every name and title, as an opening's first letter computes them:
// the time per character (code point) of mixed Korean and Latin text.
void KeyConversion(benchmark::State& state) {
    static const std::vector<Window> list = windows();
    // Counted before the timed loop, by code point, over names and titles together.
    std::int64_t characters = 0;
    for (const Window& w : list)
        for (const std::string* text : {&w.app, &w.title})
            for (unsigned char c : *text) characters += (c & 0xC0) != 0x80;
    for (auto _ : state)
        for (const Window& w : list) {
            benchmark::DoNotOptimize(Search::keysOf(w.app));
            benchmark::DoNotOptimize(Search::keysOf(w.title));
        }
    // A rate inverted is time divided by count, so this is seconds per character; one second over
    // 100 million characters gives 1e-8, which the console prints as 10n.
    state.counters["ns_per_char"] =
        benchmark::Counter(static_cast<double>(state.iterations() * characters),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(KeyConversion)->Unit(benchmark::kMicrosecond);

// A filter pass over precomputed keys, as the switcher makes at every letter after the first.
void FilterPassKeys(benchmark::State& state, const char* query) {
    // The keys are computed in the static's initialiser, app first and title second, so the timed
    // loop holds matching alone. Compare with FilterPass, which hands over the raw strings.
    static const std::vector<std::pair<Search::Keys, Search::Keys>> keys = [] {
        std::vector<std::pair<Search::Keys, Search::Keys>> out;
        for (const Window& w : windows())
            out.emplace_back(Search::keysOf(w.app), Search::keysOf(w.title));
        return out;
    }();
    for (auto _ : state) {
        int kept = 0;
        for (const auto& [app, title] : keys) kept += Search::matches(query, app, title);
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK_CAPTURE(FilterPassKeys, z, "z")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPassKeys, qwxq, "qwxq")->Unit(benchmark::kMicrosecond);

// The same loop as FilterPass over the partly decomposed list, so the difference for zz and qwxq
// is what those 50 titles add.
void FilterPassDecomposed(benchmark::State& state, const char* query) {
    static const std::vector<Window> list = someDecomposed();
    for (auto _ : state) {
        int kept = 0;
        for (const Window& w : list) kept += Search::matches(query, w.app, w.title);
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK_CAPTURE(FilterPassDecomposed, zz, "zz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterPassDecomposed, qwxq, "qwxq")->Unit(benchmark::kMicrosecond);

void GridLayout(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> aspect(0.4, 2.4);
    std::vector<double> aspects(200);
    for (double& a : aspects) a = aspect(rng);
    const double topInset = static_cast<double>(state.range(0));
    for (auto _ : state) {
        // The grid is built anew in each iteration, so its construction is part of the time.
        Grid g(aspects, {1238.4, 735}, topInset);
        benchmark::DoNotOptimize(g.frames().data());
    }
    // Built once more after the loop, outside the timing, to report the resulting thumbnail height
    // beside the speed.
    state.counters["thumb"] = Grid(aspects, {1238.4, 735}, topInset).thumbHeight();
}
// The argument is the top inset.
BENCHMARK(GridLayout)->Arg(0)->Arg(34)->Unit(benchmark::kMicrosecond);

// Input of one merge: the ids already listed, the order of windows on screen, and the ids to add.
struct Merge {
    std::vector<std::uint32_t> known, stacking, found;
};

// 500 listed windows, 100 new ones, and a 600-window stacking order mixing both.
Merge mixed() {
    std::mt19937 rng(11);
    Merge m;
    // The id ranges never overlap: listed ones are multiples of 3 up to 1500, new ones start at
    // 100001, and the unlisted ones in unlistedBelow() at 200001.
    for (std::uint32_t id = 1; id <= 500; ++id) m.known.push_back(id * 3);
    for (std::uint32_t id = 1; id <= 100; ++id) m.found.push_back(100000 + id);
    m.stacking = m.known;
    m.stacking.insert(m.stacking.end(), m.found.begin(), m.found.end());
    std::shuffle(m.stacking.begin(), m.stacking.end(), rng);
    // Shuffled separately from the stacking order, so a window's place in one says nothing about
    // its place in the other.
    std::shuffle(m.known.begin(), m.known.end(), rng);
    return m;
}

// The new windows in front, then 400 on-screen windows the list does not hold, then 100 listed
// ones: each new window must look past many unlisted ones.
Merge unlistedBelow() {
    std::mt19937 rng(12);
    Merge m = mixed();
    m.stacking = m.found;
    std::shuffle(m.stacking.begin(), m.stacking.end(), rng);
    for (std::uint32_t id = 1; id <= 400; ++id) m.stacking.push_back(200000 + id);
    // The list is already shuffled, so its first 100 are an arbitrary choice. The order again
    // holds 600 ids, as in mixed(), and its first listed window is at index 500.
    m.stacking.insert(m.stacking.end(), m.known.begin(), m.known.begin() + 100);
    return m;
}

Merge merge(std::int64_t shape) {
    return shape == 0 ? mixed() : unlistedBelow();
}

void RecencyMerge(benchmark::State& state) {
    const Merge m = merge(state.range(0));
    for (auto _ : state) {
        // A fresh list each time, since adding changes it and a second pass would start with the
        // new windows already in. Its construction is timed here and in the one-by-one version
        // alike.
        Recency r(m.known);
        r.addAll(m.found, m.stacking);
        benchmark::DoNotOptimize(r.ids.data());
    }
}
BENCHMARK(RecencyMerge)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same merge one window at a time, for comparison.
void RecencyMergeOneByOne(benchmark::State& state) {
    const Merge m = merge(state.range(0));
    for (auto _ : state) {
        Recency r(m.known);
        // Each of the 100 calls is given the whole 600-window order, where addAll gets it once.
        for (std::uint32_t id : m.found) r.add(id, m.stacking);
        benchmark::DoNotOptimize(r.ids.data());
    }
}
BENCHMARK(RecencyMergeOneByOne)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
