#include "platform/linux/ProcApps.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace pennik {

namespace {

const std::string kSubsystem = "app.pennik.Pennik";
const std::string kCategory = "x11";
// The kernel's mark on the link of an executable replaced while it ran.
constexpr std::string_view kDeleted = " (deleted)";

}  // namespace

ProcApps::ProcApps(Dispatch& dispatch, Log& log, std::string procRoot)
    : dispatch_(dispatch), log_(log), proc_(std::move(procRoot)) {}

std::vector<Apps::Running> ProcApps::running() {
    std::vector<Running> out;
    const uid_t self = getuid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(proc_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.size() > 9 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); }))
            continue;
        // Another user's programs are not this user's to meet on the keyboard.
        struct stat info {};
        if (stat(entry.path().c_str(), &info) != 0 || info.st_uid != self) continue;
        std::array<char, 4096> link{};
        const ssize_t n = readlink((entry.path() / "exe").c_str(), link.data(), link.size() - 1);
        if (n <= 0) continue;  // a kernel thread, or gone meanwhile
        std::string path(link.data(), static_cast<std::size_t>(n));
        if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
            path.resize(path.size() - kDeleted.size());
        Running app;
        app.pid = std::stoi(name);
        const auto slash = path.find_last_of('/');
        app.identifier = slash == std::string::npos ? path : path.substr(slash + 1);
        app.executable = std::move(path);
        out.push_back(std::move(app));
    }
    return out;
}

bool ProcApps::openURL(const std::string& url) {
    auto logLine = [&](const char* format) {
        const LogArg args[] = {url};
        log_.write(kSubsystem, kCategory, LogLevel::defaultLevel, format, args);
    };
    // The addresses of the Mac's privacy settings have no counterpart here:
    // nothing needs granting on Linux.
    if (url.rfind("x-apple.systempreferences:", 0) == 0) {
        logLine("openURL %{public}s: no privacy settings to open on Linux, nothing needs granting");
        return false;
    }
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        logLine("openURL %{public}s: not a web address, not opened");
        return false;
    }
    // The address is one argument of its own: no shell ever sees it.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv),
                     environ) != 0) {
        logLine("openURL %{public}s: xdg-open could not be started");
        return false;
    }
    // Reaped in the background so it leaves no zombie.
    dispatch_.background(QoS::utility, [child] { waitpid(child, nullptr, 0); });
    return true;
}

}  // namespace pennik
