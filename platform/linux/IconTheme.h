#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace pennik {

// Application icons by the name a .desktop entry gives (Icon=): PNG files of
// the hicolor theme in the XDG data folders, then /usr/share/pixmaps, or the
// file itself when the name is an absolute path. Only PNG is read; a file
// that cannot be read, or is bigger than kMaxSide, counts as not there.
class IconTheme {
  public:
    // Data folders to search; empty: $XDG_DATA_HOME and $XDG_DATA_DIRS.
    explicit IconTheme(std::vector<std::string> dataFolders = {});

    static constexpr int kMaxSide = 256;

    // The icon nearest `wanted` pixels (the smallest at least that big, else
    // the biggest); nothing when there is none.
    std::optional<Image> find(const std::string& name, int wanted) const;
    // One PNG file as an image (0xAARRGGBB); nothing when unreadable or too big.
    static std::optional<Image> load(const std::string& path);

  private:
    std::vector<std::string> folders_;
};

}  // namespace pennik
