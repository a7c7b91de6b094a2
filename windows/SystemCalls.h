#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/Accessibility.h"
#include "platform/SymbolSource.h"
#include "settings/AppLog.h"

namespace pennik {

// The window server's, the Dock's and the process manager's private
// functions, found by name at run time the first time each is needed. A name
// that cannot be found is logged once and treated as absent from then on;
// every caller has a path for an absent function.
class SystemCalls {
  public:
    static constexpr const char* kSkyLightPath =
        "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";

    SystemCalls(SymbolSource& symbols, AppLog& log, std::string libraryPath = kSkyLightPath);

    // _AXUIElementGetWindow; null when absent. Callers accept the number only
    // when it returns 0 and the number is not 0.
    const AXUIElementGetWindowFn* getWindow();
    // Convenience: the window number of an element, or nothing.
    std::optional<std::uint32_t> windowNumber(const AXUIElement& element);

    std::set<std::uint64_t> currentSpaces();               // the current space of every display
    std::set<std::uint64_t> spaces(std::uint32_t window);  // empty when the server gives none
    bool bringForward(std::int32_t pid, std::uint32_t window);
    // CoreDockSendNotification; null when absent.
    const CoreDockSendNotificationFn* dockNotify();

    // The 248-byte event record posted to bring a window forward.
    static std::array<std::uint8_t, 248> eventRecord(std::uint8_t kind, std::uint32_t window);

  private:
    template <class Fn>
    struct Entry {
        std::once_flag once;
        std::optional<Fn> fn;
    };
    // Once per entry: the typed function under `name`, or null.
    template <class Fn>
    const Fn* resolve(Entry<Fn>& entry, const char* name);
    // The library first, then the process's global names; logs a name not
    // found (or found with another signature) as missing.
    template <class Fn>
    std::optional<Fn> find(const char* name);
    std::int32_t connection();  // taken once; 0 without CGSMainConnectionID

    SymbolSource& symbols_;
    AppLog& log_;
    std::string libraryPath_;

    std::once_flag skyLightOnce_;
    LibraryHandle skyLight_ = nullptr;
    Entry<AXUIElementGetWindowFn> getWindow_;
    std::once_flag connectionOnce_;
    std::int32_t connection_ = 0;
    Entry<CGSCopySpacesForWindowsFn> spacesForWindows_;
    Entry<CGSCopyManagedDisplaySpacesFn> displaySpaces_;
    Entry<CoreDockSendNotificationFn> dockNotify_;
    Entry<GetProcessForPIDFn> psnForPID_;
    Entry<SLPSSetFrontProcessWithOptionsFn> setFront_;
    Entry<SLPSPostEventRecordToFn> postRecord_;
};

}  // namespace pennik
