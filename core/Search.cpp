#include "core/Search.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <climits>
#include <cstdint>
#include <memory>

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

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Receives the composed, lowercased text one scalar at a time and writes the full and/or the
// initials key sequence. Either output may be absent.
struct KeyWriter {
    std::string* fullKeys;
    std::string* initialKeys;
    bool sawSyllable = false;

    void ascii(char c) {
        if (c == ' ') return;
        if (fullKeys) fullKeys->push_back(c);
        if (initialKeys) initialKeys->push_back(c);
    }

    void scalar(char32_t c) {
        if (c >= syllableFirst && c <= syllableLast) {
            syllable(c);
        } else if (c < 0x80) {
            ascii(static_cast<char>(c));
        } else {
            if (fullKeys) appendUtf8(*fullKeys, c);
            if (initialKeys) appendUtf8(*initialKeys, c);
        }
    }

    void syllable(char32_t c) {
        sawSyllable = true;
        std::uint32_t s = c - syllableFirst;
        std::string_view first = initials[s / 588];
        if (fullKeys) {
            fullKeys->append(first);
            fullKeys->append(vowels[(s % 588) / 28]);
            fullKeys->append(finals[s % 28]);
        }
        if (initialKeys) initialKeys->append(first);
    }

    void raw(std::string_view bytes) {
        if (fullKeys) fullKeys->append(bytes);
        if (initialKeys) initialKeys->append(bytes);
    }

    void truncate(std::size_t fullSize, std::size_t initialsSize) {
        if (fullKeys) fullKeys->resize(fullSize);
        if (initialKeys) initialKeys->resize(initialsSize);
        sawSyllable = false;
    }
};

// Decodes one well-formed UTF-8 sequence at `i`; returns its length, or 0 when malformed.
std::size_t decode(std::string_view text, std::size_t i, char32_t& c) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    std::size_t left = text.size() - i;
    unsigned char b0 = byte(i);
    auto cont = [&](std::size_t k, unsigned char lo, unsigned char hi) {
        unsigned char b = byte(i + k);
        return b >= lo && b <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !cont(1, 0x80, 0xBF)) return 0;
        c = (char32_t(b0 & 0x1F) << 6) | (byte(i + 1) & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (left < 3 || !cont(1, lo, hi) || !cont(2, 0x80, 0xBF)) return 0;
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(i + 1) & 0x3F) << 6) |
            (byte(i + 2) & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (left < 4 || !cont(1, lo, hi) || !cont(2, 0x80, 0xBF) || !cont(3, 0x80, 0xBF)) return 0;
        c = (char32_t(b0 & 0x07) << 18) | (char32_t(byte(i + 1) & 0x3F) << 12) |
            (char32_t(byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
        return 4;
    }
    return 0;
}

// Handles text made only of ASCII, Hangul syllables and characters that composition never
// touches or joins and lowercasing leaves alone. Every such character starts a composition
// segment of its own, so composition changes nothing, and the only context-dependent lowercase
// mapping (final sigma) cannot occur. Returns false, having written part of the output, for
// any other text.
bool writeSimple(std::string_view text, KeyWriter& out) {
    const icu::Normalizer2* n = nfc();
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.ascii(b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A'))
                                           : static_cast<char>(b));
            ++i;
            continue;
        }
        char32_t c = 0;
        std::size_t length = decode(text, i, c);
        if (length == 0) return false;
        if (c >= syllableFirst && c <= syllableLast) {
            out.syllable(c);
        } else if (n && n->isInert(static_cast<UChar32>(c)) &&
                   u_tolower(static_cast<UChar32>(c)) == static_cast<UChar32>(c)) {
            out.raw(text.substr(i, length));
        } else {
            return false;
        }
        i += length;
    }
    return true;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    // ICU lengths are 32-bit; longer input is cut rather than misread.
    std::size_t length = text.size() > INT32_MAX ? std::size_t{INT32_MAX} : text.size();
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(length)));
}

void writeGeneral(std::string_view text, KeyWriter& out) {
    icu::UnicodeString s = fromUtf8(text);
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

void write(std::string_view text, KeyWriter& out) {
    std::size_t fullSize = out.fullKeys ? out.fullKeys->size() : 0;
    std::size_t initialsSize = out.initialKeys ? out.initialKeys->size() : 0;
    if (writeSimple(text, out)) return;
    out.truncate(fullSize, initialsSize);
    writeGeneral(text, out);
}

bool contains(std::string_view query, std::string_view text) {
    thread_local std::string fullKeys, initialKeys;
    fullKeys.clear();
    initialKeys.clear();
    KeyWriter out{&fullKeys, &initialKeys};
    write(text, out);
    if (std::string_view(fullKeys).find(query) != std::string_view::npos) return true;
    // Without syllables both sequences are the same.
    return out.sawSyllable && std::string_view(initialKeys).find(query) != std::string_view::npos;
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
    std::string result;
    result.reserve(text.size() * 2);
    KeyWriter out{initialsOnly ? nullptr : &result, initialsOnly ? &result : nullptr};
    write(text, out);
    return result;
}

bool matches(std::string_view query, std::string_view app, std::string_view title) {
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
