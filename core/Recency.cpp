#include "core/Recency.h"

#include "core/IdTable.h"

#include <algorithm>
#include <bit>
#include <unordered_set>
#include <utility>

namespace pennik {

Recency::Recency(std::vector<std::uint32_t> ids) : ids(std::move(ids)) {}

void Recency::used(std::uint32_t id) {
    remove(id);
    ids.insert(ids.begin(), id);
}

void Recency::sentBack(std::uint32_t id) {
    remove(id);
    ids.push_back(id);
}

void Recency::add(std::uint32_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void Recency::add(std::uint32_t id, const std::vector<std::uint32_t>& stacking) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    auto p = std::find(stacking.begin(), stacking.end(), id);
    if (p == stacking.end()) {
        ids.push_back(id);
        return;
    }
    for (auto b = p + 1; b != stacking.end(); ++b) {
        auto at = std::find(ids.begin(), ids.end(), *b);
        if (at != ids.end()) {
            ids.insert(at, id);
            return;
        }
    }
    ids.push_back(id);
}

void Recency::addAll(const std::vector<std::uint32_t>& newIds,
                     const std::vector<std::uint32_t>& stacking) {
    if (newIds.empty()) return;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::size_t count = stacking.size();

    // The ids that can matter, those of the stacking order and the new ones: where each first
    // stands in the stacking order, and the node of its first listed occurrence (0: unlisted).
    // Hashing instead of sorting keeps the whole merge linear.
    struct Slot {
        std::size_t firstAt = none;
        std::size_t node = 0;
    };
    // The tables are the thread's and keep their room, so that a merge into thousands of
    // windows does not map fresh pages each time.
    thread_local IdTable<Slot> slots;
    slots.reset(count + newIds.size());
    // For each stacking position, the next position holding the same id, or `none`: walking
    // from the back, an id's slot holds its latest-seen (so far the first) position.
    thread_local std::vector<std::size_t> nextSame;
    nextSame.assign(count, none);
    for (std::size_t i = count; i-- > 0;) {
        Slot& slot = slots.get(stacking[i]);
        nextSame[i] = slot.firstAt;
        slot.firstAt = i;
    }
    for (std::uint32_t id : newIds) slots.get(id);

    // The list as a doubly linked chain, so that inserting before a known entry costs nothing.
    // Node 0 is the sentinel.
    struct Node {
        std::uint32_t id;
        std::size_t prev, next;
    };
    thread_local std::vector<Node> nodes;
    nodes.clear();
    nodes.reserve(ids.size() + newIds.size() + 1);
    nodes.push_back({0, 0, 0});
    auto insertBefore = [&](std::size_t at, std::uint32_t id) {
        std::size_t n = nodes.size();
        std::size_t prev = nodes[at].prev;
        nodes.push_back({id, prev, at});
        nodes[prev].next = n;
        nodes[at].prev = n;
        return n;
    };
    for (std::uint32_t id : ids) {
        const std::size_t n = insertBefore(0, id);
        Slot* slot = slots.find(id);
        if (slot && slot->node == 0) slot->node = n;
    }

    // For every stacking position that holds a listed window: that window's first node.
    thread_local std::vector<std::size_t> nodeAt;
    nodeAt.assign(count, 0);
    std::vector<std::uint64_t> marked((count + 63) / 64, 0);
    auto markAll = [&](std::size_t first, std::size_t node) {
        for (std::size_t i = first; i != none; i = nextSame[i]) {
            nodeAt[i] = node;
            marked[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    };
    slots.forEach([&](std::uint32_t, const Slot& slot) {
        if (slot.node != 0 && slot.firstAt != none) markAll(slot.firstAt, slot.node);
    });
    // First marked position after `p`, or `count`.
    auto nextMarked = [&](std::size_t p) {
        std::size_t i = p + 1;
        if (i >= count) return count;
        std::size_t word = i / 64;
        std::uint64_t bits = marked[word] & (~std::uint64_t{0} << (i % 64));
        while (bits == 0) {
            if (++word == marked.size()) return count;
            bits = marked[word];
        }
        return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    };

    for (std::uint32_t id : newIds) {
        Slot& slot = slots.get(id);
        if (slot.node != 0) continue;  // listed, or added a moment ago
        if (slot.firstAt == none) {
            slot.node = insertBefore(0, id);
            continue;
        }
        const std::size_t below = nextMarked(slot.firstAt);
        slot.node = insertBefore(below < count ? nodeAt[below] : 0, id);
        markAll(slot.firstAt, slot.node);
    }

    ids.clear();
    for (std::size_t n = nodes[0].next; n != 0; n = nodes[n].next) ids.push_back(nodes[n].id);
}

void Recency::remove(std::uint32_t id) {
    auto first = std::find(ids.begin(), ids.end(), id);
    if (first == ids.end()) return;
    ids.erase(std::remove(first, ids.end(), id), ids.end());
}

void Recency::removeAll(const std::vector<std::uint32_t>& gone) {
    if (gone.size() < 4) {
        for (std::uint32_t id : gone) remove(id);
        return;
    }
    const std::unordered_set<std::uint32_t> drop(gone.begin(), gone.end());
    std::erase_if(ids, [&](std::uint32_t id) { return drop.count(id) != 0; });
}

int Recency::firstPick(int count, bool frontIsListed, bool backward) {
    if (count <= 0) return 0;
    if (backward) return count - 1;
    if (frontIsListed && count != 1) return 1;
    return 0;
}

}  // namespace pennik
