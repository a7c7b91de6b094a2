/*
 * Shrinks a 32-bit image in two stages: repeated halving by averaging, then one bilinear pass by
 * pixman to the exact size. The Image overload checks its buffer and forwards to the pointer
 * overload, which trusts the caller's dimensions. Input it cannot scale yields an empty Image.
 */
#include "platform/ImageScaling.h"

#include <pixman.h>

#include <memory>
#include <vector>

namespace pennik::ImageScaling {

Image scaled(const Image& source, int width, int height, bool opaque) {
    if (source.empty() || source.pixels->size() < static_cast<std::size_t>(source.width) *
                                                      static_cast<std::size_t>(source.height))
        return Image{};
    return scaled(source.pixels->data(), source.width, source.height, width, height, opaque);
}

Image scaled(const std::uint32_t* pixels, int sourceWidth, int sourceHeight, int width, int height,
             bool opaque) {
    if (!pixels || sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1) return Image{};
    std::vector<std::uint32_t> halved;
    const std::uint32_t* src = pixels;
    int sw = sourceWidth, sh = sourceHeight;
    // Halving stops once either axis has less than twice its target, so neither falls below it:
    // 1000 × 600 to 200 × 150 passes through 500 × 300 and ends at 250 × 150.
    while (sw >= 2 * width && sh >= 2 * height && sw >= 2 && sh >= 2) {
        const int hw = sw / 2, hh = sh / 2;
        std::vector<std::uint32_t> next(static_cast<std::size_t>(hw) * hh);
        for (int y = 0; y < hh; ++y) {
            const std::uint32_t* a = src + static_cast<std::size_t>(2 * y) * sw;
            const std::uint32_t* b = a + sw;
            std::uint32_t* out = next.data() + static_cast<std::size_t>(y) * hw;
            for (int x = 0; x < hw; ++x) {
                // Each channel gets a 16-bit lane, and four values plus the rounding 2 reach at
                // most 1022, so lanes never mix. Channels 10, 11, 11, 11 sum to 43, and 45 >> 2
                // gives 11.
                const std::uint32_t p = a[2 * x], q = a[2 * x + 1], r = b[2 * x], s = b[2 * x + 1];
                // Two channels at a time, with room for the carries.
                const std::uint64_t lo = (p & 0x00FF00FFu) + (q & 0x00FF00FFu) + (r & 0x00FF00FFu) +
                                         (s & 0x00FF00FFu) + 0x00020002u;
                const std::uint64_t hi = ((p >> 8) & 0x00FF00FFu) + ((q >> 8) & 0x00FF00FFu) +
                                         ((r >> 8) & 0x00FF00FFu) + ((s >> 8) & 0x00FF00FFu) +
                                         0x00020002u;
                out[x] = static_cast<std::uint32_t>(((lo >> 2) & 0x00FF00FFu) |
                                                    (((hi >> 2) & 0x00FF00FFu) << 8));
            }
        }
        // The previous level is freed here, so src must be repointed before it is read again.
        halved = std::move(next);
        src = halved.data();
        sw = hw;
        sh = hh;
    }
    auto out =
        std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height);
    // The x8 format ignores the source's top byte and reads alpha as 255.
    pixman_image_t* source =
        pixman_image_create_bits(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, sw, sh,
                                 const_cast<std::uint32_t*>(src), sw * 4);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, out->data(), width * 4);
    pixman_transform_t t;
    // The transform maps target to source coordinates, hence source over target: 250 / 200 is
    // 1.25.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(sw) / width),
                                pixman_double_to_fixed(static_cast<double>(sh) / height));
    pixman_image_set_transform(source, &t);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples past the border repeat the edge pixel instead of blending in transparency.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, width,
                             height);
    pixman_image_unref(source);
    pixman_image_unref(target);
    return Image{width, height, std::move(out)};
}

}  // namespace pennik::ImageScaling
