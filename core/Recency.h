#pragma once

#include <cstdint>
#include <vector>

namespace pennik {

// Window identifiers in most-recently-used order, front first.
struct Recency {
    std::vector<std::uint32_t> ids;

    Recency() = default;
    // Keeps the given order as is, duplicates included.
    explicit Recency(std::vector<std::uint32_t> ids);

    // Moves the window to the front.
    void used(std::uint32_t id);
    // Moves the window to the back.
    void sentBack(std::uint32_t id);
    // Appends the window unless it is already listed.
    void add(std::uint32_t id);
    // Inserts an unlisted window just before the first listed window below it in `stacking`
    // (front to back), or appends it when none is.
    void add(std::uint32_t id, const std::vector<std::uint32_t>& stacking);
    // The same as add(id, stacking) for each of `newIds` in order, but linear in the lengths
    // of the lists rather than their product.
    void addAll(const std::vector<std::uint32_t>& newIds,
                const std::vector<std::uint32_t>& stacking);
    // Drops every occurrence of the window.
    void remove(std::uint32_t id);
    // The same as remove(id) for each of `gone`, in one pass over the list.
    void removeAll(const std::vector<std::uint32_t>& gone);

    // Index of the tile selected when the switcher opens.
    static int firstPick(int count, bool frontIsListed, bool backward);

    friend bool operator==(const Recency&, const Recency&) = default;
};

}  // namespace pennik
