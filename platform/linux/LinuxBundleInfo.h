#pragma once

#include <optional>
#include <string>

#include "platform/BundleInfo.h"

namespace pennik {

// The bundle's information dictionary on Linux, from the build: the
// program's own identifier, version (CFBundleShortVersionString and
// CFBundleVersion) and display name "펜닉" (CFBundleName and
// CFBundleDisplayName). The bundle path is the folder of the executable.
class LinuxBundleInfo : public BundleInfo {
  public:
    LinuxBundleInfo();
    std::optional<Value> infoValue(const std::string& key) override;
    std::string bundlePath() override;

    static constexpr const char* kDisplayName = "펜닉";

  private:
    Value::Dictionary info_;
};

}  // namespace pennik
