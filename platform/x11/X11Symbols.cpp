/*
 * Answers lookups of certain macOS function names with closures that work on X11 clients and
 * actions. find() compares the name and returns the matching closure, or nullopt for a name it
 * does not know. The closures hold plain pointers to the clients and actions, which must outlive
 * them. Desktops leave here as space ids made by spaceOf, both in the display list and in the
 * windows' lists, so ids from the two can be compared.
 */
#include "platform/x11/X11Symbols.h"

#include "platform/ProcessSerial.h"
#include "platform/x11/X11Accessibility.h"

namespace pennik {

namespace {

constexpr const char* kShowDesktopAwake = "com.apple.showdesktop.awake";

// Desktop 0 becomes id 1, so no desktop has id 0. Widening before the addition keeps the largest
// 32-bit number from wrapping.
std::uint64_t spaceOf(std::uint32_t desktop) {
    return std::uint64_t{desktop} + 1;
}

}  // namespace

X11Symbols::X11Symbols(X11Clients& clients, X11Actions& actions)
    : clients_(clients), actions_(actions) {}

// Path and mode are ignored; the address of library_ is a token that find() recognises.
LibraryHandle X11Symbols::open(const std::string&, int) {
    return &library_;
}

std::optional<PrivateFunction> X11Symbols::find(LibraryHandle library, const std::string& name) {
    if (library != &library_ && library != kGlobalNamespace) return std::nullopt;
    X11Clients* clients = &clients_;
    X11Actions* actions = &actions_;
    if (name == "_AXUIElementGetWindow")
        return AXUIElementGetWindowFn([](const AXUIElement& element, std::uint32_t* out) {
            // The cast gives null for an empty element or one of another class. *out is written
            // only on success.
            auto* e = dynamic_cast<const X11Element*>(element.get());
            if (!e || !out || e->kind != X11Element::Kind::window) return kAXErrorIllegalArgument;
            *out = e->window;
            return kAXErrorSuccess;
        });
    // A fixed id: the closures below that receive a connection number ignore it.
    if (name == "CGSMainConnectionID") return CGSMainConnectionIDFn([] { return 1; });
    // Describes a single display that holds all desktops. With three desktops and the second one
    // current, the spaces are 1, 2 and 3 and the current space is 2.
    if (name == "CGSCopyManagedDisplaySpaces")
        return CGSCopyManagedDisplaySpacesFn([clients](std::int32_t) -> std::optional<Value> {
            auto root = clients->root();
            if (!root) return std::nullopt;
            Value::Array spaces;
            for (std::uint32_t d = 0; d < root->desktops; ++d) {
                Value space = Value::Dictionary{};
                space.set("id64", Value(spaceOf(d)));
                space.set("type", Value(0));
                spaces.push_back(std::move(space));
            }
            Value current = Value::Dictionary{};
            current.set("id64", Value(spaceOf(root->currentDesktop)));
            current.set("type", Value(0));
            Value display = Value::Dictionary{};
            display.set("Display Identifier", Value("Main"));
            display.set("Current Space", std::move(current));
            display.set("Spaces", Value(std::move(spaces)));
            return Value(Value::Array{std::move(display)});
        });
    // Entries that are not integers from 1 to 0xFFFFFFFF are dropped. The result is one flat list
    // with repeats kept: two windows on desktop 1 give 2, 2.
    if (name == "CGSCopySpacesForWindows")
        return CGSCopySpacesForWindowsFn(
            [clients](std::int32_t, std::uint32_t, const Value& windows) -> std::optional<Value> {
                const Value::Array* ids = windows.asArray();
                if (!ids) return std::nullopt;
                auto root = clients->root();
                if (!root) return std::nullopt;
                std::vector<xcb_window_t> list;
                for (const Value& id : *ids)
                    if (auto n = id.asInteger(); n && *n > 0 && *n <= 0xFFFFFFFF)
                        list.push_back(static_cast<xcb_window_t>(*n));
                Value::Array out;
                for (const X11Client& c : clients->read(list)) {
                    // A window on all desktops, or with none known, is listed under each: with
                    // three desktops it adds 1, 2 and 3.
                    if (c.sticky || !c.desktop || *c.desktop == X11Clients::kAllDesktops) {
                        for (std::uint32_t d = 0; d < root->desktops; ++d)
                            out.emplace_back(spaceOf(d));
                    } else {
                        out.emplace_back(spaceOf(*c.desktop));
                    }
                }
                return Value(std::move(out));
            });
    if (name == "GetProcessForPID")
        return GetProcessForPIDFn([](std::int32_t pid, ProcessSerialNumber* psn) {
            if (!psn || pid <= 0) return -50;  // paramErr
            *psn = serialOf(pid);
            return 0;
        });
    // The window must belong to the process that the serial names. A serial without a pid gives
    // -50; an unknown or different owner, or a failed activation, gives procNotFound.
    if (name == "_SLPSSetFrontProcessWithOptions")
        return SLPSSetFrontProcessWithOptionsFn([clients, actions](const ProcessSerialNumber* psn,
                                                                   std::uint32_t window,
                                                                   std::uint32_t) -> std::int32_t {
            constexpr std::int32_t procNotFound = -600;
            auto pid = pidOf(psn);
            if (!pid) return -50;
            // The owner as the rescans read it spares a reading behind theirs;
            // the activation itself finds out whether the window is still there.
            auto owner = clients->knownOwner(window);
            if (!owner)
                if (auto c = clients->read(window)) owner = c->pid;
            if (!owner || *owner != *pid) return procNotFound;
            return actions->activate(window) ? 0 : procNotFound;
        });
    // The one note acted on ends show-desktop; any other is ignored.
    if (name == "CoreDockSendNotification")
        return CoreDockSendNotificationFn([actions](const std::string& note, void*) {
            if (note == kShowDesktopAwake) actions->showDesktop(false);
        });
    return std::nullopt;
}

}  // namespace pennik
