/*
 * Asks the kernel for this process's id and executable path, anew on each call.
 */
#include "platform/linux/LinuxProcess.h"

#include <unistd.h>

#include <array>

namespace pennik {

std::int32_t LinuxProcess::processIdentifier() {
    return static_cast<std::int32_t>(getpid());
}

std::string LinuxProcess::executablePath() {
    std::array<char, 4096> path{};
    // readlink writes no terminator; its count bounds the string.
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace pennik
