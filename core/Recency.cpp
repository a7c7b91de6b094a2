#include "core/Recency.h"

#include <algorithm>
#include <bit>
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
    using Pair = std::pair<std::uint32_t, std::size_t>;
    auto byId = [](const Pair& a, std::uint32_t id) { return a.first < id; };

    // The list as a doubly linked chain, so that inserting before a known entry costs nothing.
    // Node 0 is the sentinel.
    struct Node {
        std::uint32_t id;
        std::size_t prev, next;
    };
    std::vector<Node> nodes;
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
    // Listed ids with their nodes, sorted by id then node: an id's first occurrence leads.
    std::vector<Pair> listed;
    listed.reserve(ids.size());
    for (std::uint32_t id : ids) listed.emplace_back(id, insertBefore(0, id));
    std::sort(listed.begin(), listed.end());
    auto isListed = [&](std::uint32_t id) {
        auto it = std::lower_bound(listed.begin(), listed.end(), id, byId);
        return it != listed.end() && it->first == id;
    };

    // Stacking positions sorted by id, then position: each id's positions are adjacent.
    const std::size_t count = stacking.size();
    std::vector<Pair> positions(count);
    for (std::size_t i = 0; i < count; ++i) positions[i] = {stacking[i], i};
    std::sort(positions.begin(), positions.end());

    // For every stacking position that holds a listed window: that window's first node.
    std::vector<std::size_t> nodeAt(count, 0);
    std::vector<std::uint64_t> marked((count + 63) / 64, 0);
    auto mark = [&](std::size_t i, std::size_t node) {
        nodeAt[i] = node;
        marked[i / 64] |= std::uint64_t{1} << (i % 64);
    };
    for (auto it = positions.begin(), at = listed.begin(); it != positions.end(); ++it) {
        while (at != listed.end() && at->first < it->first) ++at;
        if (at != listed.end() && at->first == it->first) mark(it->second, at->second);
    }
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

    // Only the first occurrence of a new id can be added; later ones find it listed.
    std::vector<Pair> firstSeen(newIds.size());
    for (std::size_t k = 0; k < newIds.size(); ++k) firstSeen[k] = {newIds[k], k};
    std::sort(firstSeen.begin(), firstSeen.end());
    std::vector<bool> isFirst(newIds.size(), false);
    for (std::size_t k = 0; k < firstSeen.size(); ++k)
        if (k == 0 || firstSeen[k].first != firstSeen[k - 1].first)
            isFirst[firstSeen[k].second] = true;

    for (std::size_t k = 0; k < newIds.size(); ++k) {
        std::uint32_t id = newIds[k];
        if (!isFirst[k] || isListed(id)) continue;
        auto first = std::lower_bound(positions.begin(), positions.end(), id, byId);
        if (first == positions.end() || first->first != id) {
            insertBefore(0, id);
            continue;
        }
        std::size_t below = nextMarked(first->second);
        std::size_t node = insertBefore(below < count ? nodeAt[below] : 0, id);
        for (auto it = first; it != positions.end() && it->first == id; ++it)
            mark(it->second, node);
    }

    ids.clear();
    for (std::size_t n = nodes[0].next; n != 0; n = nodes[n].next) ids.push_back(nodes[n].id);
}

void Recency::remove(std::uint32_t id) {
    auto first = std::find(ids.begin(), ids.end(), id);
    if (first == ids.end()) return;
    ids.erase(std::remove(first, ids.end(), id), ids.end());
}

int Recency::firstPick(int count, bool frontIsListed, bool backward) {
    if (count <= 0) return 0;
    if (backward) return count - 1;
    if (frontIsListed && count != 1) return 1;
    return 0;
}

}  // namespace pennik
