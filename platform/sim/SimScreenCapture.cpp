/*
 * Answers the access checks at once from the desktop's settings, and the two asynchronous calls
 * through the desktop's dispatcher after a latency. Success is judged when the delayed reply runs,
 * so a permission withdrawn in the meantime still makes it fail. Failure reaches the completion as
 * no value. The queued replies use this object, so it must live until they have run.
 */
#include "platform/sim/SimScreenCapture.h"

#include "platform/sim/SimDesktop.h"

namespace pennik {

SimScreenCapture::SimScreenCapture(SimDesktop& desktop) : desktop_(desktop) {}

bool SimScreenCapture::preflightAccess() {
    desktop_.dispatch_.requireMain("CGPreflightScreenCaptureAccess");
    return desktop_.settings.screenRecording;
}

bool SimScreenCapture::requestAccess() {
    desktop_.dispatch_.requireMain("CGRequestScreenCaptureAccess");
    desktop_.record({.kind = SimRequest::Kind::screenAccess});
    return desktop_.settings.screenRecording;
}

std::uint32_t SimScreenCapture::colourOf(std::uint32_t windowID) {
    // The product wraps at 32 bits, and the shift binds tighter than the mask, so bits 8 to 31
    // become the colour under a full alpha byte. Window 1 gives 0x85EBCA77, hence 0xFF85EBCA.
    return 0xFF000000u | ((windowID * 2246822519u) >> 8 & 0xFFFFFFu);
}

void SimScreenCapture::getShareableContent(
    bool /*excludeDesktopWindows*/, bool onScreenWindowsOnly,
    std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) {
    desktop_.dispatch_.requireMain("SCShareableContent");
    ++contentRequests;
    // The answer is what the desktop holds when the service replies, not when asked.
    desktop_.dispatch_.later(contentLatency, [this, onScreenWindowsOnly, completion] {
        if (contentFails || !desktop_.settings.screenRecording) {
            completion(std::nullopt);
            return;
        }
        std::vector<ShareableWindow> windows;
        for (WindowId id : desktop_.stack_) {
            SimWindow* w = desktop_.findWindow(id);
            if (omitted.count(id) || (onScreenWindowsOnly && !desktop_.windowOnScreen(*w)))
                continue;
            windows.push_back({id, desktop_.listedBounds(*w)});
        }
        // Appended after the loop, so neither omitted nor the on-screen filter applies to these.
        windows.insert(windows.end(), extra.begin(), extra.end());
        completion(std::move(windows));
    });
}

void SimScreenCapture::captureImage(std::uint32_t windowID,
                                    const CaptureConfiguration& configuration,
                                    std::function<void(std::optional<Image>)> completion) {
    desktop_.dispatch_.requireMain("SCScreenshotManager captureImage");
    // Noted before anything is checked, so captures that later fail are listed too.
    requests.push_back({windowID, configuration, desktop_.dispatch_.now()});
    desktop_.dispatch_.later(captureLatency, [this, windowID, configuration, completion] {
        // The window is looked up only now, so one that has closed since the request fails the
        // capture, as does a width or height of zero or less.
        const bool ok = desktop_.settings.screenRecording && desktop_.findWindow(windowID) &&
                        !failing.count(windowID) && configuration.width > 0 &&
                        configuration.height > 0;
        if (!ok) {
            completion(std::nullopt);
            return;
        }
        if (contents)
            if (std::optional<Image> drawn =
                    contents(windowID, configuration.width, configuration.height)) {
                completion(std::move(drawn));
                return;
            }
        completion(Image::filled(configuration.width, configuration.height, colourOf(windowID)));
    });
}

}  // namespace pennik
