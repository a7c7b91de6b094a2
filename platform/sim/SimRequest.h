#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pennik {

// One thing the program asked of the desktop, in the order asked.
struct SimRequest {
    enum class Kind {
        axRaise,      // "AXRaise" on a window
        axMain,       // "AXMain" written on a window (value)
        axMinimized,  // "AXMinimized" written on a window (value)
        axHidden,     // "AXHidden" written on an application (value)
        axFrontmost,  // "AXFrontmost" written on an application (value)
        axPress,      // "AXPress" on a close button (window)
        hide,         // RunningApplication.hide()
        unhide,       // RunningApplication.unhide()
        activate,     // RunningApplication.activate(options:)
        beep,
        dockNotification,  // CoreDockSendNotification (text)
        setFront,          // _SLPSSetFrontProcessWithOptions (pid, window, options)
        postRecord,        // SLPSPostEventRecordTo (pid, bytes)
        openURL,           // text
        trustPrompt,       // AXIsProcessTrustedWithOptions with the prompt
        screenAccess,      // CGRequestScreenCaptureAccess
    };
    Kind kind = Kind::beep;
    std::int32_t pid = 0;
    std::uint32_t window = 0;
    double time = 0;  // virtual
    bool value = false;
    std::uint32_t options = 0;
    std::int32_t result = 0;  // what the call answered (0: success)
    std::string text = {};
    std::vector<std::uint8_t> bytes = {};
};

}  // namespace pennik
