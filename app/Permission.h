#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "settings/AppLog.h"

namespace pennik {

// Notices when the Accessibility trust of this process changes, without a
// restart, and asks the user for either permission. Main thread only.
class Permission {
  public:
    static constexpr double kNotificationWait = 0.3;
    static constexpr double kUntrustedInterval = 1.5;
    static constexpr double kUntrustedTolerance = 0.3;
    static constexpr double kTrustedInterval = 30;
    static constexpr double kTrustedTolerance = 5;
    static constexpr std::string_view kAccessibilityAnchor = "Privacy_Accessibility";
    static constexpr std::string_view kCaptureAnchor = "Privacy_ScreenCapture";

    Permission(const Platform& platform, AppLog& log) : platform_(platform), log_(log) {}
    Permission(const Permission&) = delete;
    Permission& operator=(const Permission&) = delete;

    // Called on the main thread with the new trust state.
    std::function<void(bool)> onChange;

    // Listens for the system's trust notification and polls; once.
    void startMonitoring();
    // The system prompt, then the Accessibility privacy pane.
    void openSettings();
    // The screen-recording request, then its privacy pane.
    void openCaptureSettings();

    // The trust state last seen.
    bool last();
    bool monitoring() const { return timer_ != nullptr; }

    // The system-settings address of a privacy pane's anchor; nothing when
    // the anchor cannot be part of one.
    static std::optional<std::string> settingsAddress(std::string_view anchor);

  private:
    void check();
    void schedule();
    void open(std::string_view anchor);

    Platform platform_;
    AppLog& log_;
    std::optional<bool> last_;
    TaskHandle timer_;
    Lifetime lifetime_;
};

}  // namespace pennik
