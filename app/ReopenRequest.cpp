/*
 * Hands a request to the copy of the program already running for the same session, through a Unix
 * socket in a folder only this user may enter. send() gets the lock and socket paths from
 * pathsFor() and repeats ask() until it is answered or the time is up. After an unanswered try it
 * tests the lock, which tells a copy that is still starting from no copy at all. privateFolder()
 * and sameUser() keep the request from going to another user's process.
 */
#include "app/ReopenRequest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace pennik {

namespace {

// name() and parse() both read this table, so a new Kind needs a row here and a larger count;
// without one name() returns an empty text.
constexpr std::array<std::pair<ReopenRequest::Kind, std::string_view>, 5> kNames{{
    {ReopenRequest::Kind::reopen, "reopen"},
    {ReopenRequest::Kind::open, "open"},
    {ReopenRequest::Kind::openBackward, "open-backward"},
    {ReopenRequest::Kind::openSameApp, "open-same-app"},
    {ReopenRequest::Kind::openSticky, "open-sticky"},
}};

}  // namespace

std::string ReopenRequest::errorText(int err) {
    return std::strerror(err);
}

// A folder of this user's that no one else may enter, checked on the open
// folder itself so that a link swapped in meanwhile is not followed.
// `made`: the program made it just now, so a mode the umask widened is set
// right instead of refused.
bool ReopenRequest::privateFolder(const std::string& path, bool made, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = "the runtime folder " + path + " cannot be opened: " + errorText(errno);
        return false;
    }
    // A mode of 0755 leaves 055 under the mask 077 and is refused, unless the folder was just made
    // and fchmod can set it to 0700.
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok)
        why = "the runtime folder " + path + " cannot be read: " + errorText(errno);
    else if (st.st_uid != getuid()) {
        why = "the runtime folder " + path + " belongs to another user";
        ok = false;
    } else if ((st.st_mode & 077) != 0 && !(made && fchmod(fd, 0700) == 0)) {
        why = "the runtime folder " + path + " is open to other users";
        ok = false;
    }
    ::close(fd);
    return ok;
}

sockaddr_un ReopenRequest::addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the closing NUL too and checks no length: the path has to be shorter than sun_path,
    // which pathsFor() ensures for the paths it gives.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The other end's user, nothing when the kernel cannot tell.
std::optional<uid_t> ReopenRequest::peerUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
    return peer.uid;
}

bool ReopenRequest::sameUser(int fd) {
    // An empty optional never equals a uid, so a peer the kernel cannot name counts as a stranger.
    return peerUser(fd) == getuid();
}

std::string_view ReopenRequest::name(Kind request) {
    for (const auto& [r, text] : kNames)
        if (r == request) return text;
    return {};
}

std::optional<ReopenRequest::Kind> ReopenRequest::parse(std::string_view text) {
    // Only an exact match counts: the line break that ask() appends has to be gone before "open"
    // is recognised.
    for (const auto& [r, name] : kNames)
        if (name == text) return r;
    return std::nullopt;
}

std::optional<std::string> ReopenRequest::runtimeFolder(std::string& why) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to /tmp, for uid 1000 to /tmp/pennik-1000.
    // An absolute folder that fails the check ends the search instead.
    if (xdg && xdg[0] == '/') {
        if (!privateFolder(xdg, false, why)) return std::nullopt;
        return std::string(xdg);
    }
    const std::string own = "/tmp/pennik-" + std::to_string(getuid());
    const bool made = ::mkdir(own.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        why = "the runtime folder " + own + " cannot be made: " + errorText(errno);
        return std::nullopt;
    }
    if (!privateFolder(own, made, why)) {
        why += " (set XDG_RUNTIME_DIR to a private folder)";
        return std::nullopt;
    }
    return own;
}

bool ReopenRequest::pathsFor(const std::string& session, const std::string& folder,
                             std::string& lockPath, std::string& socketPath, std::string& why) {
    std::string base = folder;
    if (base.empty()) {
        auto found = runtimeFolder(why);
        if (!found) return false;
        base = *found;
    } else if (!privateFolder(base, false, why)) {
        return false;
    }
    // Letters, digits and dots of the session only: ":0.0" is "_0.0".
    std::string tag;
    for (char c : session) tag += std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
    const std::string name = base + "/app.pennik.Pennik" + (tag.empty() ? "" : "-" + tag);
    lockPath = name + ".lock";
    socketPath = name + ".socket";
    // Equal is already too long, as the closing NUL needs a byte: with the 108 bytes of Linux, 107
    // characters still fit.
    if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
        why = "the runtime folder's path is too long for a socket: " + socketPath;
        return false;
    }
    return true;
}

ReopenRequest::Ask ReopenRequest::ask(const std::string& socketPath, Kind request) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Ask::noAnswer;
    const sockaddr_un address = addressOf(socketPath);
    Ask result = Ask::noAnswer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // Asked only of this user's own copy: another's could be listening there.
        const std::string line = std::string(name(request)) + "\n";
        // MSG_NOSIGNAL makes a peer that has hung up an error here instead of a SIGPIPE. A failed
        // or partial send leaves noAnswer, so send() goes on to test the lock.
        if (!sameUser(fd))
            result = Ask::stranger;
        else if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(line.size()))
            result = Ask::asked;
    }
    ::close(fd);
    return result;
}

ReopenRequest::Sent ReopenRequest::send(const std::string& session, Kind request, std::string* why,
                                        double bound, const std::string& folder) {
    std::string lockPath, socketPath, problem;
    if (!pathsFor(session, folder, lockPath, socketPath, problem)) {
        if (why) *why = problem;
        return Sent::failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
    for (;;) {
        switch (ask(socketPath, request)) {
            case Ask::asked:
                return Sent::sent;
            case Ask::stranger:
                if (why) *why = "the socket " + socketPath + " is another user's";
                return Sent::stranger;
            case Ask::noAnswer:
                break;
        }
        // Nobody listens: a copy between taking the lock and listening holds
        // the lock; with the lock free, none runs. A shared lock taken for a
        // moment only delays a copy starting now by one of its retries.
        const int lockFd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lockFd < 0) return Sent::notRunning;
        // The lock is only a probe: closing the descriptor drops it, while `taken` keeps the
        // answer. Only an interrupted call is repeated; a held lock fails at once.
        int taken;
        while ((taken = flock(lockFd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
        }
        ::close(lockFd);
        if (taken == 0) return Sent::notRunning;
        // The time is looked at only after a full try, so even a bound of 0 asks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            if (why) *why = "another copy holds " + lockPath + " but does not answer";
            return Sent::failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace pennik
