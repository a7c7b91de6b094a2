#include <dlfcn.h>

#include <cstring>

#include "platform/SymbolSource.h"

namespace pennik {

namespace {

// dlsym hands out object pointers; the bytes are the function's address.
template <class F>
F* asFunction(void* address) {
    static_assert(sizeof(F*) == sizeof(void*));
    F* fn = nullptr;
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

using MainConnectionID = std::int32_t();
using ProcessForPID = std::int32_t(std::int32_t pid, void* psn);
using SetFrontProcessWithOptions = std::int32_t(const void* psn, std::uint32_t window,
                                                std::uint32_t options);
using PostEventRecordTo = std::int32_t(const void* psn, const std::uint8_t* record);

}  // namespace

LibraryHandle DlSymbolSource::open(const std::string& path, int mode) {
    return dlopen(path.c_str(), mode == kRTLD_LAZY ? RTLD_LAZY : mode);
}

std::optional<PrivateFunction> DlSymbolSource::find(LibraryHandle library,
                                                    const std::string& name) {
    // A null handle would mean the global names to dlsym; here it means no library.
    if (!library) return std::nullopt;
    void* address = dlsym(library == kGlobalNamespace ? RTLD_DEFAULT : library, name.c_str());
    if (!address) return std::nullopt;

    if (name == "CGSMainConnectionID") {
        auto fn = asFunction<MainConnectionID>(address);
        return CGSMainConnectionIDFn([fn] { return fn(); });
    }
    if (name == "GetProcessForPID") {
        auto fn = asFunction<ProcessForPID>(address);
        return GetProcessForPIDFn(
            [fn](std::int32_t pid, ProcessSerialNumber* psn) { return fn(pid, psn->data()); });
    }
    if (name == "_SLPSSetFrontProcessWithOptions") {
        auto fn = asFunction<SetFrontProcessWithOptions>(address);
        return SLPSSetFrontProcessWithOptionsFn(
            [fn](const ProcessSerialNumber* psn, std::uint32_t window, std::uint32_t options) {
                return fn(psn->data(), window, options);
            });
    }
    if (name == "SLPSPostEventRecordTo") {
        auto fn = asFunction<PostEventRecordTo>(address);
        return SLPSPostEventRecordToFn(
            [fn](const ProcessSerialNumber* psn, const std::uint8_t* record) {
                return fn(psn->data(), record);
            });
    }
    // _AXUIElementGetWindow, CGSCopySpacesForWindows, CGSCopyManagedDisplaySpaces
    // and CoreDockSendNotification take or return the Mac's object types
    // (AXUIElementRef, CFArrayRef, CFStringRef). Only the Mac has those: its
    // backend will wrap these four with conversions to and from the seam's
    // types. Until then, and anywhere else, an address under such a name
    // cannot be called safely, so it counts as not found.
    return std::nullopt;
}

}  // namespace pennik
