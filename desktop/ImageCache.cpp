/*
 * Holds one image per window id in a hash map; get answers with a copy, and only real changes
 * raise the version.
 */
#include "desktop/ImageCache.h"

#include <utility>

namespace pennik {

std::optional<Image> ImageCache::get(std::uint32_t id) const {
    auto it = images_.find(id);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

void ImageCache::put(std::uint32_t id, Image image) {
    images_[id] = std::move(image);
    ++version_;
}

void ImageCache::erase(std::uint32_t id) {
    // An unknown id leaves the version alone, since nothing changed.
    if (images_.erase(id)) ++version_;
}

bool ImageCache::contains(std::uint32_t id) const {
    return images_.count(id) != 0;
}

std::size_t ImageCache::size() const {
    return images_.size();
}

}  // namespace pennik
