#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Defaults.h"

namespace pennik {

// The per-user store in memory. Values keep the type they were stored with, so
// a test can plant what another tool might have written (a text under a
// boolean key, a number where a text belongs).
class SimDefaults : public Defaults {
  public:
    SimDefaults() = default;
    SimDefaults(std::initializer_list<std::pair<const std::string, Value>> seeded);

    std::optional<Value> object(const std::string& key) override;
    // Storing a null value removes the key, as storing nothing does on the platform.
    void set(const std::string& key, Value value) override;

    void seed(const std::string& key, Value value) { set(key, std::move(value)); }
    std::optional<Value> stored(const std::string& key) const;
    std::map<std::string, Value> all() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

}  // namespace pennik
