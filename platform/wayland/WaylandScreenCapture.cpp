/*
 * Answers both requests with nothing, inside the call itself and without looking at the arguments;
 * an empty completion is allowed and skipped.
 */
#include "platform/wayland/WaylandScreenCapture.h"

namespace pennik {

void WaylandScreenCapture::getShareableContent(
    bool, bool, std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) {
    if (completion) completion(std::nullopt);
}

void WaylandScreenCapture::captureImage(std::uint32_t, const CaptureConfiguration&,
                                        std::function<void(std::optional<Image>)> completion) {
    if (completion) completion(std::nullopt);
}

}  // namespace pennik
