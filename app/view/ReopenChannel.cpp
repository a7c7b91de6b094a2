/*
 * Decides at construction whether this process is the running copy, by taking a file lock or by
 * asking the lock's holder through a socket. The first role needs both the lock and a listening
 * socket, and onRequest() must then be called before waiting connections are served. From there
 * the event loop drives the work: accept() takes the connections, read() gathers each one's line,
 * and finish() ends it with a request or a refusal. close() undoes the socket side, and the
 * destructor gives up the lock last.
 */
#include "app/view/ReopenChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace pennik {

namespace {

using R = ReopenRequest;

std::string errorText(int err) {
    return R::errorText(err);
}

// At most this many connections wait for their line at once; more are let go.
constexpr std::size_t kMaxPending = 16;

}  // namespace

// One accepted connection. Descriptor, notifier and timer are set up together in accept() and let
// go together, in finish() or close().
struct ReopenChannel::Peer {
    int fd = -1;
    std::string line;
    QSocketNotifier* notifier = nullptr;  // children of peerObjects_
    QTimer* timer = nullptr;
};

// Each turn tries the lock first and asks only when that fails, so a holder that dies meanwhile is
// replaced rather than waited for. The deadline is tested after the ask, so even a bound of 0
// makes one try of each. A return that sets no role leaves it at refused.
ReopenChannel::ReopenChannel(const std::string& session, double bound, const std::string& folder) {
    if (!R::pathsFor(session, folder, lockPath_, socketPath_, why_)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(bound);
    for (;;) {
        if (lockFd_ < 0) {
            // Opened once and kept across turns. O_CLOEXEC matters because a flock belongs to the
            // open file: a child that inherited the descriptor would keep the lock after this
            // process ended.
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
        // An empty why_ after a failed takeLock() means only that another copy holds the lock. A
        // text means an error that waiting would not cure.
        if (!why_.empty()) return;
        switch (R::ask(socketPath_, Request::reopen)) {
            case R::Ask::asked:
                role_ = Role::second;
                ::close(lockFd_);
                lockFd_ = -1;
                return;
            case R::Ask::stranger:
                why_ = "the socket " + socketPath_ + " is another user's";
                return;
            case R::Ask::noAnswer:
                break;
        }
        // The copy holding the lock is between taking it and listening.
        if (std::chrono::steady_clock::now() >= deadline) {
            why_ = "another copy holds " + lockPath_ + " but does not answer";
            return;
        }
        // The next turn tries both the lock and the socket again. With the default bound of 5
        // seconds that is at most about 1000 turns.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ReopenChannel::~ReopenChannel() {
    // The socket goes first, while the lock is held. In the other order a new copy could take the
    // lock and bind its own socket, which close() would then remove.
    close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool ReopenChannel::takeLock() {
    struct stat st;
    // Checks the descriptor, not the path, so the file that is checked is the very one that gets
    // locked.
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
    const sockaddr_un address = R::addressOf(socketPath_);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        why_ = "the socket " + socketPath_ + " cannot be made: " + errorText(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        // -1 tells onRequest() and close() that there is no socket to serve or remove.
        listenFd_ = -1;
        return false;
    }
    return true;
}

void ReopenChannel::onRequest(std::function<void(Request)> request,
                              std::function<void(const std::string&)> refused) {
    if (listenFd_ < 0) return;
    request_ = std::move(request);
    refused_ = std::move(refused);
    peerObjects_ = std::make_unique<QObject>();
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { accept(); });
}

void ReopenChannel::onReopen(std::function<void()> reopen) {
    onRequest([this, reopen = std::move(reopen)](Request request) {
        if (request == Request::reopen) {
            if (reopen) reopen();
        } else {
            refuse("a request to " + std::string(R::name(request)) +
                   " the list, which this desktop does not take: ignored");
        }
    });
}

void ReopenChannel::refuse(const std::string& why) {
    if (refused_)
        refused_(why);
    else
        std::fprintf(stderr, "pennik: %s\n", why.c_str());
}

void ReopenChannel::accept() {
    // The listening socket is non-blocking, so this empties the queue and then returns to the
    // event loop.
    for (;;) {
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more waiting
        }
        const auto user = R::peerUser(peer);
        // An unknown user is an empty optional, which equals no uid, so it is refused too.
        if (user != getuid()) {
            ::close(peer);
            refuse("a request from another user's process (uid " +
                   (user ? std::to_string(*user) : std::string("unknown")) + ") refused");
            continue;
        }
        if (peers_.size() >= kMaxPending) {
            ::close(peer);
            refuse("a request refused: " + std::to_string(kMaxPending) +
                   " others are still being read");
            continue;
        }
        // A list keeps its elements in place, so the pointer held by the two lambdas stays good
        // while other connections come and go.
        Peer& p = peers_.emplace_back();
        p.fd = peer;
        p.notifier = new QSocketNotifier(peer, QSocketNotifier::Read, peerObjects_.get());
        p.timer = new QTimer(peerObjects_.get());
        p.timer->setSingleShot(true);
        Peer* self = &p;
        QObject::connect(p.notifier, &QSocketNotifier::activated, [this, self] { read(*self); });
        QObject::connect(p.timer, &QTimer::timeout, [this, self] {
            finish(*self, std::nullopt,
                   "a request that did not come within " + std::to_string(kRequestBoundMs) +
                       " ms refused");
        });
        // The timer must run before the first read: that read may finish the connection, and p is
        // gone afterwards.
        p.timer->start(kRequestBoundMs);
        // Most senders have written and gone by now: read at once.
        read(p);
    }
}

void ReopenChannel::read(Peer& peer) {
    // One byte more than allowed, so a single read can already show that a request is too long.
    char buffer[kMaxRequest + 1];
    for (;;) {
        const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // more to come
            finish(peer, std::nullopt, "a request that could not be read refused");
            return;
        }
        const bool ended = n == 0;
        peer.line.append(buffer, static_cast<std::size_t>(n));
        const auto newline = peer.line.find('\n');
        if (peer.line.size() > kMaxRequest) {
            finish(peer, std::nullopt,
                   "a request longer than " + std::to_string(kMaxRequest) + " bytes refused");
            return;
        }
        // "reopen\n" has its newline at 6 and a size of 7, so "reopen" is parsed. "reopen\nx" has
        // a size of 8 and is refused, as are two lines that arrive together.
        if (newline != std::string::npos) {
            // One line and nothing after it; its text is never repeated in the log.
            const auto request = newline + 1 == peer.line.size()
                                     ? R::parse(std::string_view(peer.line).substr(0, newline))
                                     : std::nullopt;
            finish(peer, request,
                   "a malformed request (" + std::to_string(peer.line.size()) + " bytes) refused");
            return;
        }
        if (ended) {
            finish(peer, std::nullopt,
                   "an unfinished request (" + std::to_string(peer.line.size()) +
                       " bytes, no end of line) refused");
            return;
        }
    }
}

void ReopenChannel::finish(Peer& peer, std::optional<Request> request, const std::string& refusal) {
    ::close(peer.fd);
    peer.notifier->setEnabled(false);
    // finish() may be running inside a signal of this notifier or timer, so neither can be deleted
    // on the spot.
    peer.notifier->deleteLater();
    peer.timer->stop();
    peer.timer->deleteLater();
    // Erasing destroys `peer`, so nothing below may use it. It happens before the callbacks, which
    // therefore find the list already settled.
    for (auto it = peers_.begin(); it != peers_.end(); ++it)
        if (&*it == &peer) {
            peers_.erase(it);
            break;
        }
    if (!request)
        refuse(refusal);
    else if (request_)
        request_(*request);
}

void ReopenChannel::close() {
    // Stops new connections first. Calling close() again is harmless: the lists are empty by then
    // and listenFd_ is -1.
    notifier_.reset();
    for (Peer& peer : peers_) ::close(peer.fd);
    peers_.clear();
    peerObjects_.reset();
    if (listenFd_ < 0) return;
    ::close(listenFd_);
    listenFd_ = -1;
    // Ours to remove: the lock is still held.
    ::unlink(socketPath_.c_str());
}

}  // namespace pennik
