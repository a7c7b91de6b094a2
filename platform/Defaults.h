#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace pennik {

// The per-user key-value store. Values keep their type: a stored boolean, a
// stored text and an absent key are three different answers. Any thread; the
// program reads and writes it on the main thread.
class Defaults {
  public:
    virtual ~Defaults() = default;
    virtual std::optional<Value> object(const std::string& key) = 0;
    virtual void set(const std::string& key, Value value) = 0;

    // The platform's plain boolean read: numbers count by value, the texts
    // "YES"/"true"/a non-zero number as true; anything else, or absent, false.
    bool boolForKey(const std::string& key);
};

}  // namespace pennik
