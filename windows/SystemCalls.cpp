/*
 * Finds private system functions by name and wraps them in calls that give an empty result, or
 * false, when a function is absent or fails. Most lookups go through resolve(), which runs find()
 * once for its entry and keeps the outcome, found or not. connection() keeps the connection number
 * instead of the function, and both space queries pass that number on. bringForward() chains three
 * functions, of which the last is optional.
 */
#include "windows/SystemCalls.h"

#include <utility>

namespace pennik {

namespace {

// The options value that makes the process front for one window only.
constexpr std::uint32_t kFrontForWindow = 0x200;
// Space kinds asked of the window server for one window: all of them.
constexpr std::uint32_t kAllSpaceKinds = 7;

// A number's unsigned 64-bit value, as the platform's number type hands it out.
std::optional<std::uint64_t> unsignedValue(const Value& v) {
    // A negative integer wraps instead of being refused: -1 comes out as 18446744073709551615.
    if (auto i = v.asInteger()) return static_cast<std::uint64_t>(*i);
    // The bound is 2 to the 64th. Converting a double outside the range is undefined, so such a
    // value gives nothing, as does NaN, which fails both comparisons.
    if (auto d = v.asDouble())
        if (*d >= 0 && *d < 18446744073709551616.0) return static_cast<std::uint64_t>(*d);
    return std::nullopt;
}

}  // namespace

SystemCalls::SystemCalls(SymbolSource& symbols, AppLog& log, std::string libraryPath)
    : symbols_(symbols), log_(log), libraryPath_(std::move(libraryPath)) {}

template <class Fn>
std::optional<Fn> SystemCalls::find(const char* name) {
    // The library is opened at the first lookup and not tried again; if that fails the handle
    // stays null and only the global names are searched.
    std::call_once(skyLightOnce_, [&] { skyLight_ = symbols_.open(libraryPath_, kRTLD_LAZY); });
    // A function of another type than the name's signature is as good as none.
    auto typed = [](std::optional<PrivateFunction> found) -> std::optional<Fn> {
        if (!found) return std::nullopt;
        auto fn = std::get_if<Fn>(&*found);
        // An entry of the right type that holds no function counts as missing too, so a caller may
        // call whatever it gets.
        if (!fn || !*fn) return std::nullopt;
        return std::move(*fn);
    };
    const std::string key(name);
    if (skyLight_)
        if (auto fn = typed(symbols_.find(skyLight_, key))) return fn;
    if (auto fn = typed(symbols_.find(kGlobalNamespace, key))) return fn;
    log_.error("missing system call %{public}s", name);
    return std::nullopt;
}

template <class Fn>
const Fn* SystemCalls::resolve(Entry<Fn>& entry, const char* name) {
    // Threads that arrive together wait for one lookup. Nothing writes entry.fn afterwards, so the
    // returned pointer stays good as long as this object, and an absent name is logged by the
    // first lookup only.
    std::call_once(entry.once, [&] { entry.fn = find<Fn>(name); });
    return entry.fn ? &*entry.fn : nullptr;
}

std::int32_t SystemCalls::connection() {
    std::call_once(connectionOnce_, [&] {
        if (auto fn = find<CGSMainConnectionIDFn>("CGSMainConnectionID")) connection_ = (*fn)();
    });
    return connection_;
}

const AXUIElementGetWindowFn* SystemCalls::getWindow() {
    return resolve(getWindow_, "_AXUIElementGetWindow");
}

std::optional<std::uint32_t> SystemCalls::windowNumber(const AXUIElement& element) {
    auto fn = getWindow();
    if (!fn) return std::nullopt;
    std::uint32_t number = 0;
    if ((*fn)(element, &number) != kAXErrorSuccess || number == 0) return std::nullopt;
    return number;
}

std::set<std::uint64_t> SystemCalls::currentSpaces() {
    std::set<std::uint64_t> result;
    auto fn = resolve(displaySpaces_, "CGSCopyManagedDisplaySpaces");
    if (!fn) return result;
    const std::optional<Value> displays = (*fn)(connection());
    if (!displays) return result;
    auto list = displays->asArray();
    if (!list) return result;
    // Checked in a pass of its own, before anything is inserted: one display that is not a
    // dictionary voids the whole answer, while a dictionary without a readable current space is
    // merely skipped below.
    for (auto& display : *list)
        if (!display.isDictionary()) return result;
    for (auto& display : *list) {
        auto current = display.find("Current Space");
        if (!current || !current->isDictionary()) continue;
        auto id = current->find("id64");
        if (!id || !id->isNumber()) continue;
        if (auto value = unsignedValue(*id)) result.insert(*value);
    }
    return result;
}

std::set<std::uint64_t> SystemCalls::spaces(std::uint32_t window) {
    std::set<std::uint64_t> result;
    auto fn = resolve(spacesForWindows_, "CGSCopySpacesForWindows");
    if (!fn) return result;
    const std::optional<Value> ids =
        (*fn)(connection(), kAllSpaceKinds, Value(Value::Array{window}));
    if (!ids) return result;
    auto list = ids->asArray();
    if (!list) return result;
    for (auto& id : *list) {
        auto value = id.isNumber() ? unsignedValue(id) : std::nullopt;
        // One unreadable id drops the ids already gathered, so the caller gets the full set or an
        // empty one, not a part that looks complete.
        if (!value) return {};
        result.insert(*value);
    }
    return result;
}

bool SystemCalls::bringForward(std::int32_t pid, std::uint32_t window) {
    auto psnForPID = resolve(psnForPID_, "GetProcessForPID");
    auto setFront = resolve(setFront_, "_SLPSSetFrontProcessWithOptions");
    // Both functions are required before either is called, so a false from here means that nothing
    // has been changed.
    if (!psnForPID || !setFront) return false;

    ProcessSerialNumber psn{};
    if ((*psnForPID)(pid, &psn) != 0) return false;
    if ((*setFront)(&psn, window, kFrontForWindow) != 0) return false;

    auto postRecord = resolve(postRecord_, "SLPSPostEventRecordTo");
    // The process has already been made front at this point, so a missing post function does not
    // turn the result into a failure.
    if (!postRecord) return true;
    // The results of the posts tell nothing the caller could act on.
    for (std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}}) {
        const auto record = eventRecord(kind, window);
        (*postRecord)(&psn, record.data());
    }
    return true;
}

const CoreDockSendNotificationFn* SystemCalls::dockNotify() {
    return resolve(dockNotify_, "CoreDockSendNotification");
}

std::array<std::uint8_t, 248> SystemCalls::eventRecord(std::uint8_t kind, std::uint32_t window) {
    std::array<std::uint8_t, 248> record{};
    record[0x04] = 0xF8;
    record[0x08] = kind;
    for (std::size_t i = 0x20; i < 0x30; ++i) record[i] = 0xFF;
    record[0x3A] = 0x10;
    // The window number goes in lowest byte first, whatever the machine's own order: 0x00012345 is
    // stored as 45 23 01 00 from offset 0x3C.
    for (std::size_t i = 0; i < 4; ++i)
        record[0x3C + i] = static_cast<std::uint8_t>((window >> (8 * i)) & 0xFF);
    return record;
}

}  // namespace pennik
