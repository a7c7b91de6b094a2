#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/Image.h"

namespace pennik {

// Window thumbnails by window id. The thumbnail service fills it; the desktop
// drops an entry the moment its window or application leaves.
// Main thread only.
class ImageCache {
  public:
    std::optional<Image> get(std::uint32_t id) const;
    void put(std::uint32_t id, Image image);
    void erase(std::uint32_t id);
    bool contains(std::uint32_t id) const;
    std::size_t size() const;
    // Grows at every change, so that a reader can tell that nothing changed since it looked.
    std::uint64_t version() const { return version_; }

  private:
    std::unordered_map<std::uint32_t, Image> images_;
    std::uint64_t version_ = 0;
};

}  // namespace pennik
