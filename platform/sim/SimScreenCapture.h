#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/ScreenCapture.h"

namespace pennik {

class SimDesktop;

// The capture service: asynchronous completions on the main thread after a
// virtual latency. A capture gives an image of exactly the size asked, filled
// with a colour derived from the window number.
class SimScreenCapture : public ScreenCapture {
  public:
    struct Request {
        std::uint32_t windowID;
        CaptureConfiguration configuration;
        double time;  // virtual
    };

    explicit SimScreenCapture(SimDesktop& desktop);

    // ScreenCapture
    bool preflightAccess() override;
    bool requestAccess() override;
    bool accessCanBeGranted() override { return grantable; }
    void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) override;
    void captureImage(std::uint32_t windowID, const CaptureConfiguration& configuration,
                      std::function<void(std::optional<Image>)> completion) override;

    static std::uint32_t colourOf(std::uint32_t windowID);

    // Behaviour a test sets.
    double contentLatency = 0.02;
    double captureLatency = 0.05;
    bool contentFails = false;
    bool grantable = true;               // false: a desktop where no setting gives the access
    std::set<std::uint32_t> omitted;     // not offered as shareable content
    std::set<std::uint32_t> failing;     // captures of these fail
    std::vector<ShareableWindow> extra;  // offered after the desktop's own windows
    // What a window shows, drawn at the size asked; nothing: the plain colour.
    std::function<std::optional<Image>(std::uint32_t windowID, int width, int height)> contents;

    // What was asked.
    std::vector<Request> requests;
    int contentRequests = 0;

  private:
    SimDesktop& desktop_;
};

}  // namespace pennik
