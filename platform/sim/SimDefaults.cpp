/*
 * Keeps settings in a map behind a mutex, with an absent key standing for null: neither the
 * seeding constructor nor set() stores a null value.
 */
#include "platform/sim/SimDefaults.h"

namespace pennik {

SimDefaults::SimDefaults(std::initializer_list<std::pair<const std::string, Value>> seeded) {
    // When a key is listed twice the later value wins, but a null is skipped and so leaves an
    // earlier value in place.
    for (auto& [key, value] : seeded)
        if (!value.isNull()) values_.insert_or_assign(key, value);
}

std::optional<Value> SimDefaults::object(const std::string& key) {
    return stored(key);
}

void SimDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    if (value.isNull())
        values_.erase(key);
    else
        values_.insert_or_assign(key, std::move(value));
}

std::optional<Value> SimDefaults::stored(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, Value> SimDefaults::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace pennik
