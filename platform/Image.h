#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pennik {

// A still image: width × height pixels, 32 bits each, 0xAARRGGBB in native
// order (the layout of a Qt RGB32 image and of an X11 24-bit visual).
struct Image {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;

    bool empty() const { return width <= 0 || height <= 0 || !pixels; }

    static Image filled(int w, int h, std::uint32_t argb) {
        return Image{w, h,
                     std::make_shared<const std::vector<std::uint32_t>>(
                         static_cast<std::size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0), argb)};
    }
};

}  // namespace pennik
