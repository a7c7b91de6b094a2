#include "app/view/ReopenChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pennik {

namespace {

std::string errorText(int err) {
    return std::strerror(err);
}

// A folder of this user's that no one else may enter, checked on the open
// folder itself so that a link swapped in meanwhile is not followed.
// `made`: the program made it just now, so a mode the umask widened is set
// right instead of refused.
bool privateFolder(const std::string& path, bool made, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = "the runtime folder " + path + " cannot be opened: " + errorText(errno);
        return false;
    }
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

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

}  // namespace

std::optional<std::string> ReopenChannel::runtimeFolder(std::string& why) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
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

ReopenChannel::ReopenChannel(const std::string& session, double bound, const std::string& folder) {
    std::string base = folder;
    if (base.empty()) {
        auto found = runtimeFolder(why_);
        if (!found) return;
        base = *found;
    } else if (!privateFolder(base, false, why_)) {
        return;
    }
    // Letters, digits and dots of the session only: ":0.0" is "_0.0".
    std::string tag;
    for (char c : session) tag += std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
    const std::string name = base + "/app.pennik.Pennik" + (tag.empty() ? "" : "-" + tag);
    lockPath_ = name + ".lock";
    socketPath_ = name + ".socket";
    if (socketPath_.size() >= sizeof(sockaddr_un::sun_path)) {
        why_ = "the runtime folder's path is too long for a socket: " + socketPath_;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
    for (;;) {
        if (lockFd_ < 0) {
            lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (lockFd_ < 0) {
                why_ = "the lock " + lockPath_ + " cannot be opened: " + errorText(errno);
                return;
            }
        }
        if (takeLock()) {
            if (listen()) role_ = Role::first;
            return;
        }
        if (!why_.empty()) return;
        switch (ask()) {
            case Ask::asked:
                role_ = Role::second;
                ::close(lockFd_);
                lockFd_ = -1;
                return;
            case Ask::stranger:
                why_ = "the socket " + socketPath_ + " is another user's";
                return;
            case Ask::noAnswer:
                break;
        }
        // The copy holding the lock is between taking it and listening.
        if (std::chrono::steady_clock::now() >= deadline) {
            why_ = "another copy holds " + lockPath_ + " but does not answer";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ReopenChannel::~ReopenChannel() {
    close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool ReopenChannel::takeLock() {
    struct stat st;
    if (fstat(lockFd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        why_ = "the lock " + lockPath_ + " is not a file of this user's";
        return false;
    }
    while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK)
            why_ = "the lock " + lockPath_ + " cannot be taken: " + errorText(errno);
        return false;
    }
    return true;
}

bool ReopenChannel::listen() {
    // Whatever is there was left by a copy that no longer holds the lock.
    if (::unlink(socketPath_.c_str()) != 0 && errno != ENOENT) {
        why_ = "the socket " + socketPath_ + " cannot be replaced: " + errorText(errno);
        return false;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = addressOf(socketPath_);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        why_ = "the socket " + socketPath_ + " cannot be made: " + errorText(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    return true;
}

ReopenChannel::Ask ReopenChannel::ask() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Ask::noAnswer;
    const sockaddr_un address = addressOf(socketPath_);
    Ask result = Ask::noAnswer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // The connection is the request; nothing sent is ever read as a command.
        if (!sameUser(fd))
            result = Ask::stranger;
        else if (::send(fd, "reopen\n", 7, MSG_NOSIGNAL) == 7)
            result = Ask::asked;
    }
    ::close(fd);
    return result;
}

void ReopenChannel::onReopen(std::function<void()> reopen) {
    if (listenFd_ < 0) return;
    reopen_ = std::move(reopen);
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { accept(); });
}

void ReopenChannel::accept() {
    for (;;) {
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more waiting
        }
        const bool trusted = sameUser(peer);
        ::close(peer);
        if (trusted && reopen_) reopen_();
    }
}

void ReopenChannel::close() {
    notifier_.reset();
    if (listenFd_ < 0) return;
    ::close(listenFd_);
    listenFd_ = -1;
    // Ours to remove: the lock is still held.
    ::unlink(socketPath_.c_str());
}

}  // namespace pennik
