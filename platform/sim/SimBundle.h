#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/BundleInfo.h"

namespace pennik {

// The main bundle of the simulated program: an information dictionary and the
// path it was launched from.
class SimBundle : public BundleInfo {
  public:
    explicit SimBundle(Value info = Value::Dictionary{},
                       std::string path = "/Applications/Pennik.app");

    std::optional<Value> infoValue(const std::string& key) override;
    std::string bundlePath() override;

    void setInfo(Value info);
    void setInfoValue(const std::string& key, Value value);
    void setBundlePath(std::string path);

  private:
    std::mutex mutex_;
    Value info_;
    std::string path_;
};

}  // namespace pennik
