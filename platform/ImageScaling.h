#pragma once

#include <cstdint>

#include "platform/Image.h"

// Shrinking window images, shared by the capture backends and the thumbnail cache.
namespace pennik::ImageScaling {

// `pixels` (sourceWidth × sourceHeight, 0xAARRGGBB, rows packed) scaled to width × height:
// exact 2 × 2 averages while the target is less than half the size, then pixman's bilinear
// filter for the last step (at most 2:1, so every source pixel still counts). `opaque`: the
// source's alpha byte is garbage and the result is opaque. Empty for a size below 1.
Image scaled(const std::uint32_t* pixels, int sourceWidth, int sourceHeight, int width, int height,
             bool opaque);
Image scaled(const Image& source, int width, int height, bool opaque);

}  // namespace pennik::ImageScaling
