#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ReopenRequest.h"

class QObject;
class QSocketNotifier;

namespace pennik {

// One copy of the program per user and display. The copy that holds a lock
// (flock) in the user's runtime folder is the running one; it listens on a
// socket beside the lock, and a later start that finds the lock taken asks
// it, through that socket, to reopen (show its settings window), then ends.
// A start that only asks (`pennik --open`, which a compositor's binding runs
// at every Alt+Tab) sends its request with send() and never becomes the
// running copy.
//
// A request is one short line ("reopen\n", "open\n", ...). The running copy
// reads it without waiting on the sender: anything else (another text, a
// longer one, bytes after the line, nothing within a bound) is refused and
// reported, never acted on.
//
// The runtime folder is $XDG_RUNTIME_DIR, checked to be a folder of this
// user's that nobody else may enter. Without one (a session started without
// a login manager: startx from a console, ssh -X) it is /tmp/pennik-<uid>,
// made with mode 0700 and checked the same way: a folder there that is not
// this user's private one refuses the start rather than trusting it. In the
// shared /tmp itself nothing is made: another user could hold the name first.
//
// The kernel lets go of a dead copy's lock, so a copy that crashed is taken
// over, its socket replaced. Copies started together all ask for the lock:
// exactly one has it, and the others wait (bounded) for its socket. Both
// ends check the other's credentials: a request is taken only from this
// user's processes, and asked only of them. Lock and socket are not handed
// to child processes.
class ReopenChannel {
  public:
    // What a later start asks (see ReopenRequest, the asking side).
    using Request = ReopenRequest::Kind;
    static std::string_view name(Request request) { return ReopenRequest::name(request); }
    static std::optional<Request> parse(std::string_view text) {
        return ReopenRequest::parse(text);
    }
    static constexpr std::size_t kMaxRequest = ReopenRequest::kMaxRequest;
    // How long a connection may take to send its line.
    static constexpr int kRequestBoundMs = 2000;

    enum class Role {
        first,    // this copy runs: it holds the lock and listens
        second,   // a running copy was asked to reopen: this one ends
        refused,  // neither could be done: why() says why
    };

    // `session`: the display (or another name of the desktop this copy runs
    // on); `folder` empty: the runtime folder above. Waits at most `bound`
    // seconds for a copy that holds the lock to answer.
    explicit ReopenChannel(const std::string& session, double bound = 5,
                           const std::string& folder = {});
    ~ReopenChannel();
    ReopenChannel(const ReopenChannel&) = delete;
    ReopenChannel& operator=(const ReopenChannel&) = delete;

    Role role() const { return role_; }
    const std::string& why() const { return why_; }
    const std::string& socketPath() const { return socketPath_; }
    const std::string& lockPath() const { return lockPath_; }

    // The first copy: requests of later starts, on the main thread once the
    // event loop runs (those that came before wait in the socket's queue).
    // `refused`: a line on each connection not taken (another user's, a
    // request that is none); without it they go to standard error.
    void onRequest(std::function<void(Request)> request,
                   std::function<void(const std::string&)> refused = {});
    // Only the reopen requests; the others are refused as not understood here.
    void onReopen(std::function<void()> reopen);

    // A start that only asks: ReopenRequest::send.
    using Sent = ReopenRequest::Sent;
    static Sent send(const std::string& session, Request request, std::string* why = nullptr,
                     double bound = 2, const std::string& folder = {}) {
        return ReopenRequest::send(session, request, why, bound, folder);
    }
    // Stops listening and removes the socket, for an end without destructors.
    // The lock goes with the process.
    void close();

    // The runtime folder, made when it is the fallback; nothing, with `why`,
    // when there is none that is private to this user.
    static std::optional<std::string> runtimeFolder(std::string& why) {
        return ReopenRequest::runtimeFolder(why);
    }

  private:
    bool takeLock();
    bool listen();
    void accept();
    struct Peer;
    void read(Peer& peer);
    void finish(Peer& peer, std::optional<Request> request, const std::string& refusal);
    void refuse(const std::string& why);

    Role role_ = Role::refused;
    std::string why_;
    std::string socketPath_;
    std::string lockPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(Request)> request_;
    std::function<void(const std::string&)> refused_;
    // The connections whose line has not come yet, and the owner of their
    // notifiers and timers (deleted later: they are let go from their own signals).
    std::list<Peer> peers_;
    std::unique_ptr<QObject> peerObjects_;
};

}  // namespace pennik
