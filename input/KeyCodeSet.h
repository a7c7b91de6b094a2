#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pennik {

// A set of key codes, cheap enough for every key event of the system. The
// virtual key codes 0-127 live in a bitmap; any other code (the system may
// deliver one) goes to a small list that stays empty in practice.
class KeyCodeSet {
  public:
    // True when the code was not in the set before.
    bool insert(std::int64_t code);
    // True when the code was in the set.
    bool erase(std::int64_t code);
    bool contains(std::int64_t code) const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    bool operator==(const KeyCodeSet& other) const;

  private:
    static constexpr std::int64_t kBitmapCodes = 128;
    static bool inBitmap(std::int64_t code) { return code >= 0 && code < kBitmapCodes; }

    std::uint64_t bits_[kBitmapCodes / 64] = {};
    std::vector<std::int64_t> others_;
};

}  // namespace pennik
