/*
 * Simulates looking up platform functions by name. open() gives a handle for the one known library
 * path, find() decides whether a name is visible through a handle, and make() builds a closure
 * that acts on the simulated desktop. The closures keep a raw pointer to the desktop, so it must
 * outlive them. Each counts its call before checking its arguments, so failed calls are counted
 * too.
 */
#include "platform/sim/SimSymbols.h"

#include <algorithm>
#include <array>

#include "platform/ProcessSerial.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimDesktop.h"

namespace pennik {

namespace {

// Where each name lives on the platform: the window-server names in SkyLight,
// the others in frameworks every application has loaded anyway.
constexpr std::array<const char*, 5> kInSkyLight = {
    "CGSMainConnectionID", "CGSCopySpacesForWindows", "CGSCopyManagedDisplaySpaces",
    "_SLPSSetFrontProcessWithOptions", "SLPSPostEventRecordTo"};
// These are found only through the global namespace, not through the SkyLight handle.
constexpr std::array<const char*, 3> kElsewhere = {"_AXUIElementGetWindow",
                                                   "CoreDockSendNotification", "GetProcessForPID"};

bool listed(const auto& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

}  // namespace

LibraryHandle SimSymbols::open(const std::string& path, int /*mode*/) {
    if (path != kSkyLightPath || !desktop_.settings.skyLightAvailable) return nullptr;
    // The address of a member serves as the handle. It is only an identity for find() to compare.
    return &skyLight_;
}

std::optional<PrivateFunction> SimSymbols::find(LibraryHandle library, const std::string& name) {
    // Comes first, so a name set as missing is absent whichever handle is used.
    if (desktop_.settings.missingFunctions.count(name)) return std::nullopt;
    if (library == kGlobalNamespace) {
        // The global namespace offers both lists, so GetProcessForPID is found here but not
        // through the SkyLight handle. skyLightAvailable plays no part in this branch.
        if (!listed(kInSkyLight, name) && !listed(kElsewhere, name)) return std::nullopt;
    } else if (library == &skyLight_ && desktop_.settings.skyLightAvailable) {
        // The condition above reads the setting again, so a handle opened earlier finds nothing
        // once SkyLight is made unavailable.
        if (!listed(kInSkyLight, name)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return make(name);
}

std::optional<PrivateFunction> SimSymbols::make(const std::string& name) {
    SimDesktop* d = &desktop_;
    if (name == "_AXUIElementGetWindow")
        return AXUIElementGetWindowFn([d](const AXUIElement& element, std::uint32_t* out) {
            d->countCall("_AXUIElementGetWindow");
            // The cast gives null for an empty element or one of another implementation, and both
            // are answered as an illegal argument.
            auto* e = dynamic_cast<const SimAccessibility::Element*>(element.get());
            if (!e || !out) return kAXErrorIllegalArgument;
            if (e->kind != SimAccessibility::Element::Kind::window) return kAXErrorIllegalArgument;
            SimWindow* w = d->findWindow(e->window);
            // The process must match as well: an element whose window number now belongs to
            // another process counts as invalid.
            if (!w || w->pid() != e->pid) return kAXErrorInvalidUIElement;
            if (w->noWindowNumber) return kAXErrorFailure;
            *out = w->id();
            return kAXErrorSuccess;
        });
    if (name == "CGSMainConnectionID")
        return CGSMainConnectionIDFn([d] {
            d->countCall("CGSMainConnectionID");
            return kConnection;
        });
    if (name == "CGSCopySpacesForWindows")
        return CGSCopySpacesForWindowsFn(
            [d](std::int32_t, std::uint32_t mask, const Value& windows) -> std::optional<Value> {
                d->countCall("CGSCopySpacesForWindows");
                // A planted answer replaces the computed one entirely. A planted null value makes
                // the call itself return nothing.
                if (auto& planted = d->settings.spacesForWindowsAnswer) {
                    if (planted->isNull()) return std::nullopt;
                    return *planted;
                }
                const Value::Array* ids = windows.asArray();
                if (!ids) return std::nullopt;
                // Mask bits: 1 the current spaces, 2 the others, 4 user spaces (all of ours).
                Value::Array out;
                std::vector<SpaceId> seen;
                // Without bit 4 the answer is an empty array, which a caller can tell from no
                // answer. Mask 5 selects current spaces, 6 the others and 7 both.
                if (!(mask & 4)) return Value(out);
                for (auto& v : *ids) {
                    auto number = v.asInteger();
                    SimWindow* w = number ? d->findWindow(static_cast<WindowId>(*number)) : nullptr;
                    // Entries that are not integers or name no existing window are skipped, and
                    // the rest still count.
                    if (!w) continue;
                    for (SpaceId s : w->spaces) {
                        const bool current = d->isCurrent(s);
                        if (!((current && (mask & 1)) || (!current && (mask & 2)))) continue;
                        // Each space is listed once, in the order first met: with mask 7, windows
                        // on spaces {3} and {3, 4} give [3, 4].
                        if (std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
                        seen.push_back(s);
                        out.emplace_back(static_cast<long long>(s));
                    }
                }
                return Value(out);
            });
    if (name == "CGSCopyManagedDisplaySpaces")
        return CGSCopyManagedDisplaySpacesFn([d](std::int32_t) -> std::optional<Value> {
            d->countCall("CGSCopyManagedDisplaySpaces");
            if (auto& planted = d->settings.displaySpacesAnswer) {
                if (planted->isNull()) return std::nullopt;
                return *planted;
            }
            auto space = [](SpaceId s) {
                return Value(Value::Dictionary{{"id64", Value(static_cast<long long>(s))},
                                               {"ManagedSpaceID", Value(static_cast<long long>(s))},
                                               {"type", Value(0)}});
            };
            Value::Array out;
            for (auto& display : d->displays_) {
                Value::Array spaces;
                for (SpaceId s : display.spaces) spaces.push_back(space(s));
                out.emplace_back(Value::Dictionary{
                    {"Display Identifier", Value("display-" + std::to_string(display.id))},
                    {"Current Space", space(display.current)},
                    {"Spaces", Value(spaces)}});
            }
            return Value(out);
        });
    if (name == "CoreDockSendNotification")
        return CoreDockSendNotificationFn([d](const std::string& note, void*) {
            d->countCall("CoreDockSendNotification");
            d->record({.kind = SimRequest::Kind::dockNotification, .text = note});
            // The notification has been recorded by now, whatever its text. Only this one, sent
            // while the desktop is showing, ends that state, and it does so after a delay.
            if (note != "com.apple.showdesktop.awake" || !d->showingDesktop_) return;
            d->dispatch_.later(d->settings.showDesktopWakeDelay, [d] { d->endShowDesktop(); });
        });
    if (name == "GetProcessForPID")
        return GetProcessForPIDFn([d](std::int32_t pid, ProcessSerialNumber* psn) -> std::int32_t {
            d->countCall("GetProcessForPID");
            // On failure the caller's serial number is left untouched.
            if (!psn || !d->app(pid)) return kProcNotFound;
            *psn = serialOf(pid);
            return 0;
        });
    if (name == "_SLPSSetFrontProcessWithOptions")
        return SLPSSetFrontProcessWithOptionsFn([d](const ProcessSerialNumber* psn,
                                                    std::uint32_t window,
                                                    std::uint32_t options) -> std::int32_t {
            d->countCall("_SLPSSetFrontProcessWithOptions");
            auto pid = pidOf(psn);
            SimApp* app = pid ? d->app(*pid) : nullptr;
            // An unknown process is reported as such even when the setting refuses all requests.
            // The request is recorded with its result before anything is activated, so refusals
            // show up as well.
            std::int32_t result = !app                          ? kCGErrorIllegalArgument
                                  : d->settings.setFrontRefuses ? kCGErrorFailure
                                                                : 0;
            d->record({.kind = SimRequest::Kind::setFront,
                       .pid = pid.value_or(0),
                       .window = window,
                       .options = options,
                       .result = result});
            if (result == 0) {
                SimWindow* w = d->findWindow(window);
                // A window that is unknown, minimized or owned by another process is not passed
                // on. The application is then activated without naming a window, and the call
                // still succeeds.
                if (w && w->pid() == app->pid() && !w->minimized())
                    d->doActivate(*app, window);
                else
                    d->doActivate(*app, std::nullopt);
            }
            return result;
        });
    if (name == "SLPSPostEventRecordTo")
        return SLPSPostEventRecordToFn(
            [d](const ProcessSerialNumber* psn, const std::uint8_t* bytes) -> std::int32_t {
                d->countCall("SLPSPostEventRecordTo");
                auto pid = pidOf(psn);
                std::int32_t result = pid && d->app(*pid) && bytes ? 0 : kCGErrorIllegalArgument;
                SimRequest r{
                    .kind = SimRequest::Kind::postRecord, .pid = pid.value_or(0), .result = result};
                // The caller's buffer must hold at least 248 bytes. They are copied because the
                // record outlives the call, and they are kept even when the process is unknown.
                if (bytes) r.bytes.assign(bytes, bytes + 248);
                d->record(std::move(r));
                return result;
            });
    // Each name in the two lists has a branch above. One added to a list without a branch would
    // end here and be reported as not found.
    return std::nullopt;
}

}  // namespace pennik
