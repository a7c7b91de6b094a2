#pragma once

#include <cstdint>
#include <string>

#include "platform/SymbolSource.h"

namespace pennik {

class SimDesktop;

// The private window-server, Dock and process-manager functions of the
// simulated desktop, found by name as dlopen/dlsym would find them.
class SimSymbols : public SymbolSource {
  public:
    explicit SimSymbols(SimDesktop& desktop) : desktop_(desktop) {}

    LibraryHandle open(const std::string& path, int mode) override;
    std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) override;

    static constexpr const char* kSkyLightPath =
        "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";
    static constexpr std::int32_t kConnection = 0x5a17;
    static constexpr std::int32_t kProcNotFound = -600;
    static constexpr std::int32_t kCGErrorFailure = 1000;
    static constexpr std::int32_t kCGErrorIllegalArgument = 1001;

  private:
    std::optional<PrivateFunction> make(const std::string& name);

    SimDesktop& desktop_;
    char skyLight_ = 0;  // its address is the library handle
};

}  // namespace pennik
