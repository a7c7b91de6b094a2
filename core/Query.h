#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Search.h"

namespace pennik {

// What the user typed into an open list, each key read two ways: by its place on the board
// (the letter printed there on a US board, which the two-set search turns into Hangul) and by
// the character the active layout gives it. A German, French or Dvorak user typing "zoom"
// presses other places than a US user does, so the second reading is what finds Zoom there;
// on a US board both readings are the same. A window matches when either whole reading does:
// mixing them key by key would match texts nobody typed.
class Query {
  public:
    Query() = default;
    // Keys typed on a US board: each letter both its place and its character.
    static Query ofLetters(std::string_view letters);

    // Whether a layout's character can stand for a key with no letter's place (AZERTY's m).
    static bool isLetter(char32_t character);

    // One key: `place` its letter a-z by position, 0 when the key has none; `character` what
    // the layout gives it, 0 when the layout is not known (the place then stands for it).
    // False, and nothing typed, when the key has neither.
    bool type(char place, char32_t character);
    // Takes back the last key; nothing when there is none.
    void erase();

    bool empty() const { return lengths_.empty(); }
    // The characters as the layout wrote them, lowercased (UTF-8).
    const std::string& text() const { return text_; }
    // The places as key letters; meaningful only when every key had one.
    const std::string& places() const { return places_; }
    bool placesWhole() const { return missingPlaces_ == 0; }

    // The search line: the places as jamo (while every key had a place) beside the text.
    std::string line() const;

    // Whether the application's names or the title match either reading. An empty query
    // matches everything.
    bool matches(const Search::Keys& app, const Search::Keys& title) const;
    // Whether one text matches either reading (a window matches when its names or its title do).
    bool matches(const Search::Keys& text) const;

  private:
    std::string text_;
    std::string places_;
    std::vector<unsigned char> lengths_;  // bytes of text_ per key
    std::vector<bool> hadPlace_;          // per key
    std::size_t missingPlaces_ = 0;
};

}  // namespace pennik
