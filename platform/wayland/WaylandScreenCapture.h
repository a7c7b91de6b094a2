#pragma once

#include "platform/ScreenCapture.h"

namespace pennik {

// Window pictures on Wayland: the compositors this desktop runs on capture whole outputs at
// most, never one window behind others, so there is no access to have and the tiles show the
// applications' icons. Nothing is asked of the user either: no setting would change it.
class WaylandScreenCapture : public ScreenCapture {
  public:
    bool preflightAccess() override { return false; }
    bool requestAccess() override { return false; }
    bool accessCanBeGranted() override { return false; }
    void getShareableContent(
        bool, bool,
        std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) override;
    void captureImage(std::uint32_t, const CaptureConfiguration&,
                      std::function<void(std::optional<Image>)> completion) override;
};

}  // namespace pennik
