/*
 * Answers bundle queries from a dictionary filled once in the constructor, while the program's
 * folder is read from /proc/self/exe on each call.
 */
#include "platform/linux/LinuxBundleInfo.h"

#include <unistd.h>

#include <array>

namespace pennik {

namespace {

constexpr const char* kIdentifier = "app.pennik.Pennik";
constexpr const char* kVersion = "1.0";
constexpr const char* kBuild = "1";

}  // namespace

LinuxBundleInfo::LinuxBundleInfo() {
    info_ = {
        {"CFBundleIdentifier", Value(kIdentifier)},
        {"CFBundleName", Value(kDisplayName)},
        {"CFBundleDisplayName", Value(kDisplayName)},
        {"CFBundleShortVersionString", Value(kVersion)},
        {"CFBundleVersion", Value(kBuild)},
        {"CFBundleExecutable", Value("pennik")},
    };
}

std::optional<Value> LinuxBundleInfo::infoValue(const std::string& key) {
    for (auto& [k, v] : info_)
        if (k == key) return v;
    return std::nullopt;
}

std::string LinuxBundleInfo::bundlePath() {
    std::array<char, 4096> buf{};
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink adds no terminator, so its count sets the string's length below.
    if (n <= 0) return ".";
    std::string exe(buf.data(), static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    // "/usr/bin/pennik" gives "/usr/bin"; for "/pennik" the slash is at 0 and substr would give an
    // empty string, so the root is named outright.
    return slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace pennik
