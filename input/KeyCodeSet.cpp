/*
 * Splits the set in two: codes 0-127 are single bits in two words, and all others sit in an
 * unsorted list searched from the front. Every operation asks inBitmap() first, so a code has just
 * one possible home.
 */
#include "input/KeyCodeSet.h"

#include <algorithm>
#include <bit>

namespace pennik {

bool KeyCodeSet::insert(std::int64_t code) {
    if (inBitmap(code)) {
        std::uint64_t& word = bits_[code / 64];
        // Code 70 is bit 6 of word 1. The one must be 64 bits wide, as the shift goes up to 63.
        const std::uint64_t bit = std::uint64_t{1} << (code % 64);
        const bool added = (word & bit) == 0;
        word |= bit;
        return added;
    }
    // Keeps the list free of duplicates, which size(), erase() and the comparison count on.
    if (std::find(others_.begin(), others_.end(), code) != others_.end()) return false;
    others_.push_back(code);
    return true;
}

bool KeyCodeSet::erase(std::int64_t code) {
    if (inBitmap(code)) {
        std::uint64_t& word = bits_[code / 64];
        const std::uint64_t bit = std::uint64_t{1} << (code % 64);
        const bool present = (word & bit) != 0;
        word &= ~bit;
        return present;
    }
    // Order carries no meaning, so the last entry fills the gap.
    auto it = std::find(others_.begin(), others_.end(), code);
    if (it == others_.end()) return false;
    *it = others_.back();
    others_.pop_back();
    return true;
}

bool KeyCodeSet::contains(std::int64_t code) const {
    if (inBitmap(code)) return (bits_[code / 64] >> (code % 64)) & 1;
    return std::find(others_.begin(), others_.end(), code) != others_.end();
}

std::size_t KeyCodeSet::size() const {
    std::size_t n = others_.size();
    for (std::uint64_t word : bits_) n += static_cast<std::size_t>(std::popcount(word));
    return n;
}

bool KeyCodeSet::operator==(const KeyCodeSet& other) const {
    if (!std::equal(std::begin(bits_), std::end(bits_), std::begin(other.bits_))) return false;
    if (others_.size() != other.others_.size()) return false;
    // With equal sizes and no duplicates, inclusion one way proves equality, whatever the order.
    return std::all_of(others_.begin(), others_.end(),
                       [&](std::int64_t code) { return other.contains(code); });
}

}  // namespace pennik
