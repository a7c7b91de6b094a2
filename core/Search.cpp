#include "core/Search.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Utf8.h"

namespace pennik::Search {
namespace {

constexpr std::string_view initials[19] = {"r", "r", "s", "e", "e", "f", "a", "q", "q", "t",
                                           "t", "d", "w", "w", "c", "z", "x", "v", "g"};
constexpr std::string_view vowels[21] = {"k",  "o",  "i",  "o",  "j",  "p",  "u",
                                         "p",  "h",  "hk", "ho", "hl", "y",  "n",
                                         "nj", "np", "nl", "b",  "m",  "ml", "l"};
constexpr std::string_view finals[28] = {"",   "r",  "r",  "rt", "s",  "sw", "sg", "e", "f",  "fr",
                                         "fa", "fq", "ft", "fx", "fv", "fg", "a",  "q", "qt", "t",
                                         "t",  "d",  "w",  "c",  "z",  "x",  "v",  "g"};
// Indexed by letter - 'a'.
constexpr char16_t jamo[26] = {
    0x3141, 0x3160, 0x314A, 0x3147, 0x3137, 0x3139, 0x314E, 0x3157, 0x3151,
    0x3153, 0x314F, 0x3163, 0x3161, 0x315C, 0x3150, 0x3154, 0x3142, 0x3131,
    0x3134, 0x3145, 0x3155, 0x314D, 0x3148, 0x314C, 0x315B, 0x314B,
};

constexpr char32_t syllableFirst = 0xAC00;
constexpr char32_t syllableLast = 0xD7A3;

const icu::Normalizer2* nfc() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode error = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(error);
        return U_SUCCESS(error) ? n : nullptr;
    }();
    return instance;
}

// Keys of the jamo by index, packed for fixed-size copies: up to two letters and their count.
struct Packed {
    char letters[2];
    unsigned char length;
};
constexpr Packed pack(std::string_view keys) {
    return {{keys.empty() ? '\0' : keys[0], keys.size() > 1 ? keys[1] : '\0'},
            static_cast<unsigned char>(keys.size())};
}
template <std::size_t N>
constexpr std::array<Packed, N> packAll(const std::string_view (&table)[N]) {
    std::array<Packed, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = pack(table[i]);
    return out;
}
constexpr auto packedVowels = packAll(vowels);
constexpr auto packedFinals = packAll(finals);

// Receives the composed, lowercased text one scalar at a time and writes the full and/or the
// initials key sequence. Either output may be absent.
struct KeyWriter {
    std::string* fullKeys;
    std::string* initialKeys;
    bool sawSyllable = false;

    void scalar(char32_t c) {
        if (c >= syllableFirst && c <= syllableLast) {
            sawSyllable = true;
            const std::uint32_t s = c - syllableFirst;
            const std::string_view first = initials[s / 588];
            if (fullKeys) {
                fullKeys->append(first);
                fullKeys->append(vowels[(s % 588) / 28]);
                fullKeys->append(finals[s % 28]);
            }
            if (initialKeys) initialKeys->append(first);
        } else if (c == U' ') {
        } else {
            if (fullKeys) appendUtf8(*fullKeys, c);
            if (initialKeys) appendUtf8(*initialKeys, c);
        }
    }
};

// Keys of text made only of ASCII, Hangul syllables and characters that composition never
// touches or joins and lowercasing leaves alone, written into buffers of twice the text's
// length (a syllable's three bytes give at most five keys). Every such character starts a
// composition segment of its own, so composition changes nothing, and the only
// context-dependent lowercase mapping (final sigma) cannot occur. Gives false for any other
// text, malformed UTF-8 included.
bool writeSimple(std::string_view text, char* full, std::size_t& fullLength, char* initial,
                 std::size_t& initialLength, bool& sawSyllable) {
    const icu::Normalizer2* n = nfc();
    std::size_t f = 0, k = 0;
    bool saw = false;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b != ' ') {
                const char lower = b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A'))
                                                        : static_cast<char>(b);
                full[f++] = lower;
                initial[k++] = lower;
            }
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = utf8Decode(text, i, c);
        if (length == 0) return false;
        if (c >= syllableFirst && c <= syllableLast) {
            saw = true;
            const std::uint32_t s = c - syllableFirst;
            const char first = initials[s / 588][0];
            const Packed& vowel = packedVowels[(s % 588) / 28];
            const Packed& final = packedFinals[s % 28];
            full[f] = first;
            std::memcpy(full + f + 1, vowel.letters, 2);
            f += 1 + vowel.length;
            std::memcpy(full + f, final.letters, 2);
            f += final.length;
            initial[k++] = first;
        } else if (n && n->isInert(static_cast<UChar32>(c)) &&
                   u_tolower(static_cast<UChar32>(c)) == static_cast<UChar32>(c)) {
            std::memcpy(full + f, text.data() + i, length);
            std::memcpy(initial + k, text.data() + i, length);
            f += length;
            k += length;
        } else {
            return false;
        }
        i += length;
    }
    fullLength = f;
    initialLength = k;
    sawSyllable = saw;
    return true;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    // ICU lengths are 32-bit; longer input is cut rather than misread.
    std::size_t length = text.size() > INT32_MAX ? std::size_t{INT32_MAX} : text.size();
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(length)));
}

// Composition and full lowercasing through ICU, for text the quick path cannot take. Bad
// bytes are replaced first, one U+FFFD each, the way every other text of the program is.
void writeGeneral(std::string_view text, KeyWriter& out) {
    icu::UnicodeString s =
        isValidUtf8(text) ? fromUtf8(text) : fromUtf8(validUtf8(std::string(text)));
    if (const icu::Normalizer2* n = nfc()) {
        UErrorCode error = U_ZERO_ERROR;
        icu::UnicodeString composed = n->normalize(s, error);
        if (U_SUCCESS(error)) s = std::move(composed);
    }
    s.toLower(icu::Locale::getRoot());
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        out.scalar(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
}

// Both sequences of one text in the thread's scratch buffers, which keep their capacity from
// call to call. Valid until the thread's next conversion.
struct Converted {
    std::string_view full, initials;
    bool sawSyllable = false;
};

Converted convert(std::string_view text) {
    thread_local std::string fullBuffer, initialBuffer;
    if (fullBuffer.size() < text.size() * 2) {
        fullBuffer.resize(text.size() * 2);
        initialBuffer.resize(text.size() * 2);
    }
    std::size_t fullLength = 0, initialLength = 0;
    bool saw = false;
    if (writeSimple(text, fullBuffer.data(), fullLength, initialBuffer.data(), initialLength, saw))
        return {std::string_view(fullBuffer.data(), fullLength),
                std::string_view(initialBuffer.data(), initialLength), saw};
    // The general path may grow the text (lowercasing İ gives two characters), so it writes
    // to strings of its own.
    thread_local std::string fullKeys, initialKeys;
    fullKeys.clear();
    initialKeys.clear();
    KeyWriter out{&fullKeys, &initialKeys};
    writeGeneral(text, out);
    return {fullKeys, initialKeys, out.sawSyllable};
}

bool contains(std::string_view query, std::string_view text) {
    const Converted keys = convert(text);
    if (keys.full.find(query) != std::string_view::npos) return true;
    // Without syllables both sequences are the same.
    return keys.sawSyllable && keys.initials.find(query) != std::string_view::npos;
}

bool contains(std::string_view query, const Keys& keys) {
    if (std::string_view(keys.full).find(query) != std::string_view::npos) return true;
    return keys.hasSyllable &&
           std::string_view(keys.initials).find(query) != std::string_view::npos;
}

void appendJamo(icu::UnicodeString& out, char16_t letter) {
    out.append(jamo[letter - u'a']);
}

icu::BreakIterator* characters() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), error));
        if (U_FAILURE(error)) it.reset();
        return it;
    }();
    return iterator.get();
}

}  // namespace

std::string keys(std::string_view text, bool initialsOnly) {
    const Converted keys = convert(text);
    return std::string(initialsOnly ? keys.initials : keys.full);
}

Keys keysOf(std::string_view text) {
    const Converted keys = convert(text);
    Keys result;
    result.full = keys.full;
    result.hasSyllable = keys.sawSyllable;
    if (keys.sawSyllable) result.initials = keys.initials;
    return result;
}

Keys keysOfAll(const std::vector<std::string>& names) {
    Keys result;
    for (const std::string& name : names) {
        // Without a syllable a name's initials sequence is its full one: both are written.
        const Converted keys = convert(name);
        result.full += '\n';
        result.full += keys.full;
        result.initials += '\n';
        result.initials += keys.initials;
        result.hasSyllable = result.hasSyllable || keys.sawSyllable;
    }
    if (!result.hasSyllable) std::string().swap(result.initials);
    return result;
}

bool matches(std::string_view query, std::string_view app, std::string_view title) {
    if (query.empty()) return true;
    return contains(query, app) || contains(query, title);
}

bool matches(std::string_view query, const Keys& app, const Keys& title) {
    if (query.empty()) return true;
    return contains(query, app) || contains(query, title);
}

std::string asJamo(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string result;
    if (ascii) {
        // Apart from CR LF every ASCII character is a character of its own.
        result.reserve(text.size() * 3);
        for (char c : text) {
            if (c >= 'a' && c <= 'z')
                appendUtf8(result, jamo[c - 'a']);
            else
                result.push_back(c);
        }
        return result;
    }

    icu::UnicodeString s = fromUtf8(text);
    icu::UnicodeString out;
    icu::BreakIterator* it = characters();
    if (!it) {
        // No break data: fall back to single code units, which still maps lone letters.
        for (int32_t i = 0; i < s.length(); ++i) {
            char16_t u = s.charAt(i);
            if (u >= u'a' && u <= u'z')
                appendJamo(out, u);
            else
                out.append(u);
        }
    } else {
        it->setText(s);
        int32_t start = it->first();
        for (int32_t end = it->next(); end != icu::BreakIterator::DONE;
             start = end, end = it->next()) {
            char16_t u = s.charAt(start);
            if (end - start == 1 && u >= u'a' && u <= u'z')
                appendJamo(out, u);
            else
                out.append(s, start, end - start);
        }
    }
    out.toUTF8String(result);
    return result;
}

}  // namespace pennik::Search
