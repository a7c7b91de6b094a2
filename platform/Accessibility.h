#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/Geometry.h"
#include "platform/Trust.h"

namespace pennik {

using pid_t32 = std::int32_t;

// Accessibility error codes, as the platform numbers them.
using AXError = std::int32_t;
inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorInvalidUIElement = -25202;
inline constexpr AXError kAXErrorInvalidUIElementObserver = -25203;
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorAttributeUnsupported = -25205;
inline constexpr AXError kAXErrorActionUnsupported = -25206;
inline constexpr AXError kAXErrorNotificationUnsupported = -25207;
inline constexpr AXError kAXErrorNotImplemented = -25208;
inline constexpr AXError kAXErrorNotificationAlreadyRegistered = -25209;
inline constexpr AXError kAXErrorNotificationNotRegistered = -25210;
inline constexpr AXError kAXErrorAPIDisabled = -25211;
inline constexpr AXError kAXErrorNoValue = -25212;

// A retained reference to an Accessibility element (an application, a window,
// a button). The backend derives its own element type; the program only holds
// and passes references. Null means "no element".
class AXUIElementObject {
  public:
    virtual ~AXUIElementObject() = default;
};
using AXUIElement = std::shared_ptr<AXUIElementObject>;

// An AXValue holding a size (kAXValueCGSizeType) or a point (kAXValueCGPointType).
struct AXSizeValue {
    Size size;
    friend bool operator==(const AXSizeValue&, const AXSizeValue&) = default;
};
struct AXPointValue {
    Point point;
    friend bool operator==(const AXPointValue&, const AXPointValue&) = default;
};

// A copied attribute value: whatever type the application chose to answer with.
class AXValue {
  public:
    using Array = std::vector<AXValue>;
    using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                 AXSizeValue, AXPointValue, AXUIElement, Array>;

    AXValue() = default;
    template <class T>
    AXValue(T v) : v_(std::move(v)) {}
    AXValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    AXValue(const char* s) : v_(std::string(s)) {}

    const Variant& variant() const { return v_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&v_);
    }
    // CFGetTypeID(value) == AXUIElementGetTypeID()
    bool isElement() const { return get<AXUIElement>() && *get<AXUIElement>(); }

  private:
    Variant v_;
};

// An Accessibility observer of one process.
class AXObserverObject {
  public:
    virtual ~AXObserverObject() = default;
};
using AXObserver = std::shared_ptr<AXObserverObject>;
// Runs on the thread whose run loop holds the observer's source (the main
// thread): observer, the element the notification names, the notification.
using AXObserverCallback =
    std::function<void(const AXObserver&, const AXUIElement&, const std::string&)>;

// The Accessibility API. Element calls (copy, set, perform, adding an
// observer's notification) message the owning application and may block up to
// the element's messaging time-out: background queues only. Creating elements
// and observers, time-outs, getPid, trust checks and run-loop plumbing are
// local and may run on any thread.
// Trust is AXIsProcessTrusted and AXIsProcessTrustedWithOptions.
class Accessibility : public Trust {
  public:
    virtual AXUIElement createApplication(pid_t32 pid) = 0;  // AXUIElementCreateApplication
    virtual AXError setMessagingTimeout(const AXUIElement& element, float seconds) = 0;
    virtual AXError copyAttributeValue(const AXUIElement& element, const std::string& attribute,
                                       AXValue& value) = 0;
    virtual AXError setAttributeValue(const AXUIElement& element, const std::string& attribute,
                                      const AXValue& value) = 0;
    virtual AXError performAction(const AXUIElement& element, const std::string& action) = 0;
    virtual AXError getPid(const AXUIElement& element, pid_t32& pid) = 0;  // AXUIElementGetPid

    virtual AXError observerCreate(pid_t32 pid, AXObserverCallback callback,
                                   AXObserver& observer) = 0;
    virtual AXError observerAddNotification(const AXObserver& observer, const AXUIElement& element,
                                            const std::string& notification) = 0;
    // AXObserverGetRunLoopSource + CFRunLoopAdd/RemoveSource on the main run loop, common modes.
    virtual void addToMainRunLoop(const AXObserver& observer) = 0;
    virtual void removeFromMainRunLoop(const AXObserver& observer) = 0;
};

}  // namespace pennik
