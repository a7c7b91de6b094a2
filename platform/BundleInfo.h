#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace pennik {

// The main bundle: its information dictionary and where it lives. Any thread.
class BundleInfo {
  public:
    virtual ~BundleInfo() = default;
    virtual std::optional<Value> infoValue(const std::string& key) = 0;
    virtual std::string bundlePath() = 0;
};

}  // namespace pennik
