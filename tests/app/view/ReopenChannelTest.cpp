#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/view/ReopenChannel.h"
#include "tests/app/view/Eventually.h"

namespace pennik {
namespace {

namespace fs = std::filesystem;
using Role = ReopenChannel::Role;
using Request = ReopenChannel::Request;
using Sent = ReopenChannel::Sent;

// A client of the channel's socket, writing what a test gives it; -1 when it cannot connect.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The running copy, recording what it hears and what it refuses.
struct Listening {
    ReopenChannel channel;
    std::vector<Request> heard;
    std::vector<std::string> refused;
    explicit Listening(const fs::path& folder, const std::string& session = ":0")
        : channel(session, 5, folder) {
        channel.onRequest([this](Request r) { heard.push_back(r); },
                          [this](const std::string& why) { refused.push_back(why); });
    }
};

struct Runtime : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        char tmpl[] = "/tmp/pennik-runtime-XXXXXX";  // made 0700
        ASSERT_TRUE(mkdtemp(tmpl));
        folder = tmpl;
    }
    void TearDown() override { fs::remove_all(folder); }
};

char letter(Role role) {
    return role == Role::first ? 'f' : role == Role::second ? 's' : 'r';
}

// A copy in a process of its own: its role comes back on `out`; it holds on
// (the first one listening) until the test closes `hold`, or ends at once
// without cleaning up, as a crash would.
pid_t copyInChild(const fs::path& folder, int out, int hold, int holdWriter = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (holdWriter >= 0) close(holdWriter);  // only the test may end the hold
    ReopenChannel channel(":0", 5, folder);
    const char role = letter(channel.role());
    if (write(out, &role, 1) != 1) _exit(2);
    char c;
    if (hold >= 0)
        while (read(hold, &c, 1) > 0) {
        }
    _exit(0);
}

TEST_F(Runtime, ASecondStartAsksTheFirstOnceAndEnds) {
    int reopens = 0;
    ReopenChannel first(":0", 5, folder);
    ASSERT_EQ(first.role(), Role::first) << first.why();
    first.onReopen([&] { ++reopens; });
    for (int n = 1; n <= 2; ++n) {
        ReopenChannel again(":0", 5, folder);
        EXPECT_EQ(again.role(), Role::second);
        EXPECT_TRUE(eventually([&] { return reopens == n; }));
    }
    // Another display is another copy.
    EXPECT_EQ(ReopenChannel(":1", 5, folder).role(), Role::first);

    // What another process finds in the folder: a socket and a lock of this
    // user's alone, and the socket gone once the copy closes.
    struct stat st;
    ASSERT_EQ(lstat(first.socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    ASSERT_EQ(lstat(first.lockPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(fs::path(first.socketPath()).parent_path(), folder);
    first.close();
    EXPECT_FALSE(fs::exists(first.socketPath()));
}

TEST_F(Runtime, ACopyThatDiedIsTakenOver) {
    int roles[2];
    ASSERT_EQ(pipe(roles), 0);
    const pid_t crashed = copyInChild(folder, roles[1], -1);
    char role = 0;
    ASSERT_EQ(read(roles[0], &role, 1), 1);
    EXPECT_EQ(role, 'f');
    int status = 0;
    ASSERT_EQ(waitpid(crashed, &status, 0), crashed);
    close(roles[0]);
    close(roles[1]);
    ASSERT_TRUE(fs::exists(folder / "app.pennik.Pennik-_0.socket"));  // left behind

    int reopens = 0;
    ReopenChannel next(":0", 5, folder);
    ASSERT_EQ(next.role(), Role::first) << next.why();
    next.onReopen([&] { ++reopens; });
    EXPECT_EQ(ReopenChannel(":0", 5, folder).role(), Role::second);
    EXPECT_TRUE(eventually([&] { return reopens == 1; }));
}

TEST_F(Runtime, CopiesStartedTogetherLeaveExactlyOne) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        int roles[2];
        int hold[2];
        ASSERT_EQ(pipe(roles), 0);
        ASSERT_EQ(pipe(hold), 0);
        std::vector<pid_t> copies;
        for (int i = 0; i < 4; ++i)
            copies.push_back(copyInChild(folder, roles[1], hold[0], hold[1]));
        close(hold[0]);
        std::string seen;
        char role;
        while (seen.size() < copies.size() && read(roles[0], &role, 1) == 1) seen += role;
        close(hold[1]);  // all may end now
        for (pid_t pid : copies) waitpid(pid, nullptr, 0);
        close(roles[0]);
        close(roles[1]);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, "fsss");
    }
}

TEST_F(Runtime, EachRequestArrivesAsItself) {
    Listening first(folder, "wayland-1");
    ASSERT_EQ(first.channel.role(), Role::first) << first.channel.why();
    const std::vector<Request> all{Request::reopen, Request::open, Request::openBackward,
                                   Request::openSameApp, Request::openSticky};
    for (std::size_t n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(std::string(ReopenChannel::name(all[n])));
        EXPECT_EQ(ReopenChannel::parse(ReopenChannel::name(all[n])), all[n]);
        std::string why;
        EXPECT_EQ(ReopenChannel::send("wayland-1", all[n], &why, 2, folder), Sent::sent) << why;
        ASSERT_TRUE(eventually([&] { return first.heard.size() == n + 1; }));
        EXPECT_EQ(first.heard.back(), all[n]);
    }
    // A line that comes in pieces is read whole.
    const int fd = connectTo(first.channel.socketPath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "open-st"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(sendAll(fd, "icky\n"));
    EXPECT_TRUE(eventually([&] { return first.heard.size() == all.size() + 1; }));
    EXPECT_EQ(first.heard.back(), Request::openSticky);
    close(fd);
    EXPECT_TRUE(first.refused.empty()) << ::testing::PrintToString(first.refused);
    // The first copy's own reopen callers keep working through onReopen.
    int reopens = 0;
    ReopenChannel other(":5", 5, folder);
    other.onReopen([&] { ++reopens; });
    EXPECT_EQ(ReopenChannel::send(":5", Request::reopen, nullptr, 2, folder), Sent::sent);
    EXPECT_TRUE(eventually([&] { return reopens == 1; }));
}

TEST_F(Runtime, WhatIsNoRequestIsRefusedAndNeverActedOn) {
    Listening first(folder);
    ASSERT_EQ(first.channel.role(), Role::first) << first.channel.why();
    struct Case {
        std::string bytes;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {"", "unfinished"},
        {"open", "unfinished"},
        {"opne\n", "malformed"},
        {"OPEN\n", "malformed"},
        {"open \n", "malformed"},
        {"\n", "malformed"},
        {std::string("open\0\n", 6), "malformed"},
        {"open\nreopen\n", "malformed"},  // one line, nothing after it
        {"open\nx", "malformed"},
        {std::string(ReopenChannel::kMaxRequest + 1, 'o'), "longer than 32 bytes"},
        {"open-sticky" + std::string(100, ' ') + "\n", "longer than 32 bytes"},
        {std::string(70000, 'a'), "longer than 32 bytes"},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.bytes.substr(0, 20));
        const int fd = connectTo(first.channel.socketPath());
        ASSERT_GE(fd, 0);
        // A large one fills the socket: the copy refuses it before it is all sent.
        if (c.bytes.size() < 1000)
            EXPECT_TRUE(sendAll(fd, c.bytes));
        else [[maybe_unused]]
            auto sent = send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
        ASSERT_TRUE(eventually([&] { return first.refused.size() == n + 1; }));
        EXPECT_NE(first.refused.back().find(c.refusal), std::string::npos) << first.refused.back();
        // The refusal never repeats what was sent.
        if (c.bytes.size() > 3) {
            EXPECT_EQ(first.refused.back().find(c.bytes.substr(0, 4)), std::string::npos);
        }
    }
    // A sender that connects and says nothing is let go within the bound.
    const int silent = connectTo(first.channel.socketPath());
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(eventually([&] { return first.refused.size() == cases.size() + 1; }));
    EXPECT_NE(first.refused.back().find("did not come within"), std::string::npos);
    close(silent);
    EXPECT_TRUE(first.heard.empty());
    // And the channel still hears a real request afterwards.
    EXPECT_EQ(ReopenChannel::send(":0", Request::open, nullptr, 2, folder), Sent::sent);
    EXPECT_TRUE(eventually([&] { return first.heard == std::vector<Request>{Request::open}; }));
}

TEST_F(Runtime, ARequestWithNoCopyRunningSaysSo) {
    EXPECT_EQ(ReopenChannel::send(":0", Request::open, nullptr, 2, folder), Sent::notRunning);
    EXPECT_TRUE(fs::is_empty(folder));  // asking never makes the asker the running copy
    // A copy that crashed leaves its lock file and socket: still none runs.
    int roles[2];
    ASSERT_EQ(pipe(roles), 0);
    const pid_t crashed = copyInChild(folder, roles[1], -1);
    char role = 0;
    ASSERT_EQ(read(roles[0], &role, 1), 1);
    waitpid(crashed, nullptr, 0);
    close(roles[0]);
    close(roles[1]);
    EXPECT_EQ(ReopenChannel::send(":0", Request::open, nullptr, 2, folder), Sent::notRunning);

    // A copy holding the lock but not yet listening is waited for, bounded.
    const int lock = open((folder / "app.pennik.Pennik-_7.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::string why;
    EXPECT_EQ(ReopenChannel::send(":7", Request::open, &why, 0.05, folder), Sent::failed);
    EXPECT_NE(why.find("does not answer"), std::string::npos) << why;
    close(lock);
}

// Another user can neither be asked nor ask: here the folder is opened to
// everyone, as a careless setup would, and a process of another user comes in.
TEST_F(Runtime, AnotherUsersPeerIsNeitherAskedNorHeard) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kOther = 65534;
    std::string lock;
    std::string path;
    {
        int reopens = 0;
        std::vector<std::string> refused;
        ReopenChannel first(":0", 5, folder);
        ASSERT_EQ(first.role(), Role::first) << first.why();
        first.onRequest(
            [&](Request r) {
                EXPECT_EQ(r, Request::reopen);
                ++reopens;
            },
            [&](const std::string& why) { refused.push_back(why); });
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(chmod(first.socketPath().c_str(), 0777), 0);

        // Connecting is all a request is: the other user connects and is ignored.
        const pid_t other = fork();
        if (other == 0) {
            if (setuid(kOther) != 0) _exit(2);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, first.socketPath().c_str());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
            [[maybe_unused]] auto sent = send(fd, "open\n", 5, MSG_NOSIGNAL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // Then this user's own request: only it is heard.
        EXPECT_EQ(ReopenChannel(":1", 5, folder).role(), Role::refused);  // the folder is open now
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
        EXPECT_EQ(ReopenChannel(":0", 5, folder).role(), Role::second);
        EXPECT_TRUE(eventually([&] { return reopens == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(reopens, 1);
        EXPECT_EQ(refused, std::vector<std::string>{
                               "a request from another user's process (uid 65534) refused"});
        lock = first.lockPath();
        path = first.socketPath();
    }

    // A socket another user listens on where this copy expects its own:
    // never asked (the lock, held by that user, sends the start there).
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const pid_t squatter = fork();
    if (squatter == 0) {
        const int lockFd = open(lock.c_str(), O_RDWR);
        if (lockFd < 0 || flock(lockFd, LOCK_EX) != 0 || setuid(kOther) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd, 4) != 0)
            _exit(3);
        char c = 'x';
        if (write(ready[1], &c, 1) != 1) _exit(4);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ReopenChannel fooled(":0", 5, folder);
    std::string why;
    const Sent asked = ReopenChannel::send(":0", Request::open, &why, 2, folder);
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    EXPECT_EQ(fooled.role(), Role::refused);
    EXPECT_NE(fooled.why().find("another user"), std::string::npos) << fooled.why();
    EXPECT_EQ(asked, Sent::stranger);
    EXPECT_NE(why.find("another user's"), std::string::npos) << why;
}

// Without $XDG_RUNTIME_DIR the folder is the user's own under /tmp; one that
// is not private to this user is refused rather than trusted.
TEST_F(Runtime, TheFallbackFolderIsPrivateOrRefused) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    const fs::path own = "/tmp/pennik-" + std::to_string(getuid());
    const bool existed = fs::exists(own);
    std::string why;

    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    EXPECT_EQ(ReopenChannel::runtimeFolder(why), folder.string());
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_FALSE(ReopenChannel::runtimeFolder(why));
    EXPECT_NE(why.find("open to other users"), std::string::npos) << why;
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

    unsetenv("XDG_RUNTIME_DIR");
    if (!existed) {
        EXPECT_EQ(ReopenChannel::runtimeFolder(why), own.string()) << why;
        struct stat st;
        ASSERT_EQ(lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        fs::remove(own);
        // A link in its place, made first by someone: refused, not followed.
        fs::create_directory_symlink(folder, own);
        EXPECT_FALSE(ReopenChannel::runtimeFolder(why));
        EXPECT_FALSE(why.empty());
        fs::remove(own);
        if (getuid() == 0) {
            fs::create_directory(own);
            ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod(own.c_str(), 0700), 0);
            EXPECT_FALSE(ReopenChannel::runtimeFolder(why));
            EXPECT_NE(why.find("another user"), std::string::npos) << why;
            fs::remove(own);
        }
    }
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace pennik
