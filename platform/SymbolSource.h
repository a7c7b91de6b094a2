#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/Accessibility.h"
#include "platform/Value.h"

namespace pennik {

// The process serial number: 8 opaque bytes that GetProcessForPID fills.
using ProcessSerialNumber = std::array<std::uint8_t, 8>;

// The private window-server, Dock and process-manager functions, with the
// signatures the program calls them with. Property-list results are owned by
// the caller (released when the returned value goes away). Any thread: the
// focus job brings windows forward off the main thread, the space queries run
// on it.
using AXUIElementGetWindowFn = std::function<AXError(const AXUIElement&, std::uint32_t*)>;
using CGSMainConnectionIDFn = std::function<std::int32_t()>;
using CGSCopySpacesForWindowsFn =
    std::function<std::optional<Value>(std::int32_t cid, std::uint32_t mask, const Value& windows)>;
using CGSCopyManagedDisplaySpacesFn = std::function<std::optional<Value>(std::int32_t cid)>;
using CoreDockSendNotificationFn = std::function<void(const std::string& name, void* argument)>;
using GetProcessForPIDFn = std::function<std::int32_t(std::int32_t pid, ProcessSerialNumber*)>;
using SLPSSetFrontProcessWithOptionsFn = std::function<std::int32_t(
    const ProcessSerialNumber*, std::uint32_t window, std::uint32_t options)>;
using SLPSPostEventRecordToFn =
    std::function<std::int32_t(const ProcessSerialNumber*, const std::uint8_t* record)>;

using PrivateFunction =
    std::variant<AXUIElementGetWindowFn, CGSMainConnectionIDFn, CGSCopySpacesForWindowsFn,
                 CGSCopyManagedDisplaySpacesFn, CoreDockSendNotificationFn, GetProcessForPIDFn,
                 SLPSSetFrontProcessWithOptionsFn, SLPSPostEventRecordToFn>;

// A library handle as dlopen gives it; null when the library cannot be opened.
using LibraryHandle = void*;
// dlsym's "the process's global name space" (RTLD_DEFAULT, −2 on the Mac).
inline const LibraryHandle kGlobalNamespace = reinterpret_cast<LibraryHandle>(-2);
inline constexpr int kRTLD_LAZY = 1;

// Where private functions are found by name at run time: dlopen/dlsym on the
// Mac, a table of the backend's own functions elsewhere. Any thread: the first
// use of a name, which looks it up, may be on a background job.
class SymbolSource {
  public:
    virtual ~SymbolSource() = default;
    virtual LibraryHandle open(const std::string& path, int mode) = 0;
    // The function under `name` in `library` (or kGlobalNamespace), typed by
    // the signature that name has; nothing when not found.
    virtual std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) = 0;
};

// dlopen/dlsym. Names with plain C signatures are wrapped as they are; those
// that take or return the platform's object types are found only where the
// platform's object types exist, so elsewhere they count as not found.
class DlSymbolSource : public SymbolSource {
  public:
    LibraryHandle open(const std::string& path, int mode) override;
    std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) override;
};

}  // namespace pennik
