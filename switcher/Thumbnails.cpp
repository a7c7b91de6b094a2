#include "switcher/Thumbnails.h"

#include "core/Grid.h"
#include "platform/ImageScaling.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pennik {

namespace {

constexpr double kLongestSide = 840;
constexpr double kFocusDelay = 1.0;

// Truncated toward zero, at least 1. Also holds for sizes the service should
// never report (zero, negative, not a number).
int pixels(double value) {
    if (!(value >= 1)) return 1;
    if (value >= kLongestSide) return static_cast<int>(kLongestSide);
    return static_cast<int>(std::trunc(value));
}

}  // namespace

Thumbnails::Thumbnails(ScreenCapture& capture, Dispatch& dispatch, Desktop& desktop,
                       ImageCache& images)
    : images(images), capture_(capture), dispatch_(dispatch), desktop_(desktop) {}

Thumbnails::Pixels Thumbnails::largestDrawn(double ratio) {
    if (!(ratio >= 1)) ratio = 1;
    if (ratio > 8) ratio = 8;
    const Size points = Grid::largestThumbnail(Grid::Metrics{});
    // A tile's width is rounded to whole points, so its area may be half a point wider.
    return Pixels{static_cast<int>(std::ceil((points.width + 0.5) * ratio)),
                  static_cast<int>(std::ceil(points.height * ratio))};
}

Thumbnails::Pixels Thumbnails::keptSize(Pixels image, double ratio) {
    if (image.width < 1 || image.height < 1) return image;
    const Pixels box = largestDrawn(ratio);
    const double f = std::min({1.0, static_cast<double>(box.width) / image.width,
                               static_cast<double>(box.height) / image.height});
    if (f >= 1) return image;
    // Rounded up, so that the tile that draws it largest never enlarges it.
    auto side = [f](int pixels) {
        return std::clamp(static_cast<int>(std::ceil(pixels * f - 1e-6)), 1, pixels);
    };
    return Pixels{side(image.width), side(image.height)};
}

CaptureConfiguration Thumbnails::configuration(Size window) {
    const double longer = std::max(window.width, window.height);
    const double scale = longer > 0 ? std::min(1.0, kLongestSide / longer) : 1.0;
    // The longer side of a scaled-down window is 840 exactly: 1082 × (840 ÷ 1082)
    // comes out a hair below 840 in floating point and would truncate to 839.
    auto scaled = [&](double side) {
        return scale < 1 && side == longer ? kLongestSide : side * scale;
    };
    CaptureConfiguration config;
    config.width = pixels(scaled(window.width));
    config.height = pixels(scaled(window.height));
    config.showsCursor = false;
    config.ignoreShadowsSingleWindow = true;
    return config;
}

void Thumbnails::refresh(const std::vector<std::uint32_t>& ids) {
    if (!capture_.preflightAccess() || ids.empty()) return;
    // Windows on other desktops are offered too.
    capture_.getShareableContent(
        true, false,
        lifetime_.guard([this, ids](std::optional<std::vector<ShareableWindow>> offered) {
            if (!offered) return;
            std::unordered_map<std::uint32_t, Rect> frames;
            for (const ShareableWindow& w : *offered) frames.emplace(w.windowID, w.frame);
            for (std::uint32_t id : ids) {
                auto it = frames.find(id);
                if (it == frames.end()) continue;
                const Rect& frame = it->second;
                if (!(frame.width() > 1) || !(frame.height() > 1)) continue;
                capture_.captureImage(id, configuration(Size{frame.width(), frame.height()}),
                                      lifetime_.guard([this, id](std::optional<Image> image) {
                                          if (image) keep(id, std::move(*image));
                                      }));
            }
        }));
}

void Thumbnails::keep(std::uint32_t id, Image image) {
    const Pixels size = keptSize(Pixels{image.width, image.height}, pixelRatio ? pixelRatio() : 1);
    auto store = lifetime_.guard([this, id](Image kept) {
        // The window may have gone or been minimised meanwhile.
        const auto window = desktop_.window(id);
        if (!window || window->minimized) return;  // the window keeps what it had
        images.put(id, kept);
        if (onImage) onImage(id, kept);
    });
    if (image.empty() || size == Pixels{image.width, image.height}) return store(std::move(image));
    // Shrinking takes a millisecond or so an image: off the main thread, which a release
    // that comes meanwhile must find free.
    Dispatch& dispatch = dispatch_;
    dispatch.background(QoS::userInitiated, [&dispatch, store, size, image = std::move(image)] {
        Image small = ImageScaling::scaled(image, size.width, size.height, false);
        dispatch.async([store, kept = small.empty() ? image : std::move(small)] { store(kept); });
    });
}

void Thumbnails::noteFocus(std::uint32_t id) {
    if (focusTask_) focusTask_->cancel();
    focusTask_ = dispatch_.after(kFocusDelay, lifetime_.guard([this, id] {
        if (capture_.preflightAccess()) refresh({id});
    }));
}

}  // namespace pennik
