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

// Another user can neither be asked nor ask: here the folder is opened to
// everyone, as a careless setup would, and a process of another user comes in.
TEST_F(Runtime, AnotherUsersPeerIsNeitherAskedNorHeard) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kOther = 65534;
    std::string lock;
    std::string path;
    {
        int reopens = 0;
        ReopenChannel first(":0", 5, folder);
        ASSERT_EQ(first.role(), Role::first) << first.why();
        first.onReopen([&] { ++reopens; });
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
            [[maybe_unused]] auto sent = send(fd, "reopen\n", 7, MSG_NOSIGNAL);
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
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    EXPECT_EQ(fooled.role(), Role::refused);
    EXPECT_NE(fooled.why().find("another user"), std::string::npos) << fooled.why();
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
