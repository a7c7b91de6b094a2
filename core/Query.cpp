/*
 * Keeps two readings of the typed keys in step. type() appends to the text and, when the key has a
 * place, to the places, and records per key what it added, so that erase() can undo exactly that.
 * matches() tries each reading whole against key sequences prepared by Search.
 */
#include "core/Query.h"

#include <unicode/uchar.h>

#include "core/Utf8.h"

namespace pennik {

namespace {

bool valid(char32_t c) {
    return c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

Query Query::ofLetters(std::string_view letters) {
    Query q;
    for (char c : letters) q.type(c, 0);
    return q;
}

bool Query::isLetter(char32_t character) {
    return valid(character) && u_isalpha(static_cast<UChar32>(character));
}

bool Query::type(char place, char32_t character) {
    const bool hasPlace = place >= 'a' && place <= 'z';
    // A control character types no text: as good as no word from the layout.
    if (!valid(character) || u_iscntrl(static_cast<UChar32>(character))) character = 0;
    if (character == 0 && hasPlace) character = static_cast<unsigned char>(place);
    if (character == 0) return false;
    const std::size_t before = text_.size();
    // Lowercased characters differ in byte length, so the growth of text_ is measured: Ä adds two
    // bytes, and erase() must later cut both.
    appendUtf8(text_, static_cast<char32_t>(u_tolower(static_cast<UChar32>(character))));
    lengths_.push_back(static_cast<unsigned char>(text_.size() - before));
    hadPlace_.push_back(hasPlace);
    if (hasPlace)
        places_.push_back(place);
    else
        ++missingPlaces_;
    return true;
}

void Query::erase() {
    if (lengths_.empty()) return;
    text_.resize(text_.size() - lengths_.back());
    lengths_.pop_back();
    // Only a key that had a place put a letter in places_; popping for any other would drop an
    // earlier key's letter.
    if (hadPlace_.back())
        places_.pop_back();
    else
        --missingPlaces_;
    hadPlace_.pop_back();
}

std::string Query::line() const {
    if (empty()) return {};
    if (!placesWhole() || places_.empty()) return text_;
    return Search::asJamo(places_) + "  ·  " + text_;
}

bool Query::matches(const Search::Keys& app, const Search::Keys& title) const {
    if (empty()) return true;
    // With a placeless key typed, places_ is shorter than the query and would match too much.
    if (placesWhole() && Search::matches(places_, app, title)) return true;
    // On a US board the text is the places again: no second look.
    if (text_.empty() || (placesWhole() && text_ == places_)) return false;
    return Search::matches(text_, app, title);
}

bool Query::matches(const Search::Keys& text) const {
    // A non-empty query is never found in empty keys, so `text` alone decides.
    static const Search::Keys none;
    return matches(text, none);
}

}  // namespace pennik
