#pragma once

#include <string>
#include <string_view>

#include "platform/BundleInfo.h"

namespace pennik {

// A fixed text, not read from the bundle: the log's subsystem must not change
// with how the bundle was packaged.
inline constexpr std::string_view kBundleIdentifier = "app.pennik.Pennik";

// The application's display name, for window titles and menu texts.
class AppInfo {
  public:
    explicit AppInfo(BundleInfo& bundle) : bundle_(bundle) {}

    // The bundle's display name when it has one as text, else the built-in
    // name; read on each use.
    std::string name() const;

  private:
    BundleInfo& bundle_;
};

}  // namespace pennik
