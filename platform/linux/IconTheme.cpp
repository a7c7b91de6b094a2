/*
 * Finds an application's icon on disk and decodes it through libpng's simplified read calls. The
 * constructor fixes an ordered list of data folders; find() turns a name and a size into candidate
 * paths over that list and hands each regular file to load(). A file load() cannot decode just
 * sends the search on to the next candidate. Nothing is cached, so each search goes to the disk
 * again.
 */
#include "platform/linux/IconTheme.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace pennik {

IconTheme::IconTheme(std::vector<std::string> dataFolders) : folders_(std::move(dataFolders)) {
    if (!folders_.empty()) return;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home)
        folders_.push_back(home);
    else if (user && *user)
        folders_.push_back(std::string(user) + "/.local/share");
    // The user's own folder is already in the list, so at equal size its icon wins over a system
    // one.
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream in(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty()) folders_.push_back(dir);
}

std::optional<Image> IconTheme::load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // The header is checked before any pixel is read.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: 0xAARRGGBB as native words
    // One 32-bit word per pixel with no row padding, which is what the row stride of 0 below asks
    // libpng for. The side limit keeps this to 256 x 256 words, 256 KiB.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(
        static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return Image{static_cast<int>(image.width), static_cast<int>(image.height), std::move(pixels)};
}

std::optional<Image> IconTheme::find(const std::string& name, int wanted) const {
    namespace fs = std::filesystem;
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') return load(name);
    // A name, never a path: nothing that could climb out of the theme.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    const int sizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256};
    // For a wanted size of 40 the order is 48, 64, 96, 128, 256, then 32, 24, 22, 16. Size is the
    // outer loop below, so a better size in a later folder beats a worse one in an earlier folder.
    std::vector<int> order;
    for (int s : sizes)
        if (s >= wanted) order.push_back(s);
    for (auto it = std::rbegin(sizes); it != std::rend(sizes); ++it)
        if (*it < wanted) order.push_back(*it);
    // With an error code the file checks do not throw; a path that cannot be examined is passed
    // over.
    std::error_code ec;
    for (int s : order)
        for (const std::string& folder : folders_) {
            const fs::path p = fs::path(folder) / "icons" / "hicolor" /
                               (std::to_string(s) + "x" + std::to_string(s)) / "apps" /
                               (name + ".png");
            if (fs::is_regular_file(p, ec))
                if (auto icon = load(p.string())) return icon;
        }
    for (const std::string& folder : folders_) {
        const fs::path p = fs::path(folder) / "pixmaps" / (name + ".png");
        if (fs::is_regular_file(p, ec))
            if (auto icon = load(p.string())) return icon;
    }
    return std::nullopt;
}

}  // namespace pennik
