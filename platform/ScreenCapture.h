#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "platform/Image.h"

namespace pennik {

// A window the capture service offers (SCWindow).
struct ShareableWindow {
    std::uint32_t windowID = 0;
    Rect frame;  // global display coordinates: top left of the first display, y down
};

// SCStreamConfiguration, the fields the program sets; the rest stay default.
struct CaptureConfiguration {
    int width = 0;
    int height = 0;
    bool showsCursor = true;
    bool ignoreShadowsSingleWindow = false;
};

// The screen-capture service. Main thread; completions arrive on it too.
class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;
    virtual bool preflightAccess() = 0;  // CGPreflightScreenCaptureAccess
    virtual bool requestAccess() = 0;    // CGRequestScreenCaptureAccess
    // Whether a setting of the user's can give the access where it is missing; where none
    // can (a desktop that captures no single window), nothing is asked of the user.
    virtual bool accessCanBeGranted() { return true; }
    // SCShareableContent: nothing on error.
    virtual void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) = 0;
    // SCScreenshotManager with a desktop-independent single-window filter:
    // nothing on error.
    virtual void captureImage(std::uint32_t windowID, const CaptureConfiguration& configuration,
                              std::function<void(std::optional<Image>)> completion) = 0;
};

// The displays as the windowing toolkit sees them (NSScreen). Frames are in
// screen coordinates: origin at the bottom left of the first screen (the one
// with the menu bar), y up; a screen above the first has a larger y, one
// below it a negative y.
struct Screen {
    Rect frame;
    Rect visibleFrame;  // without menu bar and Dock
    friend bool operator==(const Screen&, const Screen&) = default;
};

// Main thread.
class Screens {
  public:
    virtual ~Screens() = default;
    virtual std::optional<Screen> mainScreen() = 0;  // the one with keyboard focus
    virtual std::vector<Screen> screens() = 0;
    // After the screens changed (resized, added, removed, rearranged), on the main thread.
    std::function<void()> onChange;
};

}  // namespace pennik
