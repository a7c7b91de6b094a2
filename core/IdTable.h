#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pennik {

// A map from 32-bit ids (window numbers, process ids) to values, in one open-addressing array:
// passes over thousands of windows build one and drop it, where a node-based map would allocate
// for every id. Entries are never removed one by one; reset() forgets them all and keeps the
// room.
template <class V>
class IdTable {
  public:
    IdTable() { reset(0); }

    // Forgets every entry; room for `count` ids without growing.
    void reset(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        slots_.assign(size, Slot{});
        used_ = 0;
    }

    V* find(std::uint32_t id) {
        for (std::size_t i = start(id);; i = (i + 1) & mask()) {
            if (!slots_[i].used) return nullptr;
            if (slots_[i].id == id) return &slots_[i].value;
        }
    }
    const V* find(std::uint32_t id) const { return const_cast<IdTable*>(this)->find(id); }

    // The value under `id`, made as V{} when there was none (then `added` is set). Only adding
    // may move the values.
    V& get(std::uint32_t id, bool* added = nullptr) {
        if (V* found = find(id)) {
            if (added) *added = false;
            return *found;
        }
        if ((used_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = start(id);
        while (slots_[i].used) i = (i + 1) & mask();
        slots_[i].used = true;
        slots_[i].id = id;
        ++used_;
        if (added) *added = true;
        return slots_[i].value;
    }

    std::size_t size() const { return used_; }

    // Every entry, in no particular order.
    template <class F>
    void forEach(F&& f) {
        for (Slot& slot : slots_)
            if (slot.used) f(slot.id, slot.value);
    }

  private:
    struct Slot {
        std::uint32_t id = 0;
        bool used = false;
        V value{};
    };
    std::size_t mask() const { return slots_.size() - 1; }
    // Fibonacci hashing: consecutive ids spread over the table.
    std::size_t start(std::uint32_t id) const {
        return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        used_ = 0;
        for (Slot& slot : old)
            if (slot.used) get(slot.id) = std::move(slot.value);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace pennik
