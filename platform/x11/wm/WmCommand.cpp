/*
 * Runs a command with posix_spawnp, captures its standard output through a pipe and reaps it, all
 * under one deadline. The child gets /dev/null as input and error output, a cleared signal mask
 * and an environment with a few variables replaced. Output is read to its end first and the exit
 * status collected after; a tool that overruns in either phase is killed and reported as not
 * started.
 */
#include "platform/x11/wm/WmCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace pennik {

namespace {

// Taken from the steady clock, so setting the system time neither shortens nor stretches a
// deadline.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// This process's environment with the given variables replaced.
std::vector<std::string> environment(const WmCommand::Environment& env) {
    std::vector<std::pair<std::string, std::string>> set;
    if (!env.display.empty()) set.emplace_back("DISPLAY", env.display);
    if (!env.home.empty()) set.emplace_back("HOME", env.home);
    if (!env.configHome.empty()) set.emplace_back("XDG_CONFIG_HOME", env.configHome);
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& kv) {
            // The '=' has to follow directly, or replacing HOME would also drop a variable whose
            // name merely begins with HOME.
            return entry.size() > kv.first.size() && entry.starts_with(kv.first) &&
                   entry[kv.first.size()] == '=';
        });
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [k, v] : set) out.push_back(k + "=" + v);
    return out;
}

// Reaps `pid` by `deadline`; kills it first when it is still running then.
int reap(pid_t pid, double deadline, bool* inTime) {
    int status = 0;
    *inTime = true;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        // On Linux -1 does not read as a normal exit, so run reports the tool as not started
        // although the time was kept.
        if (r < 0 && errno != EINTR) return -1;
        if (now() >= deadline) break;
        // The tool closed its output and is finishing: a short wait is all it takes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    *inTime = false;
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait is for collecting the child, which would
    // otherwise stay a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

}  // namespace

WmTools::Ran WmCommand::run(const std::vector<std::string>& argv, const Environment& env,
                            double seconds) {
    WmTools::Ran ran;
    if (argv.empty()) return ran;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the tool, apart from the copy made below as its
    // standard output.
    if (pipe2(out, O_CLOEXEC) != 0) return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The program's own signal mask and handlers are not the tool's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envs = environment(env);
    std::vector<char*> envp;
    // These pointers lead into envs, which must neither change nor go away before the spawn call
    // returns.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While this process held its own write end open, the read below would never see the end of
    // the output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return ran;
    }

    const double deadline = now() + seconds;
    bool eof = false;
    while (!eof) {
        const double left = deadline - now();
        if (left <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        // At least 1 ms: a remainder under a millisecond would round down to 0 and make poll
        // return at once.
        const int r = poll(&p, 1, std::max(1, static_cast<int>(left * 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[4096];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            eof = true;
            break;
        }
        // Output past the limit is still read and dropped, since a tool facing a full pipe would
        // block instead of finishing.
        if (ran.out.size() < kMaxOutput)
            ran.out.append(buf, std::min(static_cast<std::size_t>(n), kMaxOutput - ran.out.size()));
    }
    close(out[0]);
    bool inTime = false;
    // Without an end of output the deadline is now, so the tool gets one last check before it is
    // killed.
    const int status = reap(pid, eof ? deadline : now(), &inTime);
    // posix_spawnp reports a program it could not find through the child's exit 127.
    if (!inTime || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        // A tool that was killed or ended by a signal gives -1 here; an exit with 127 keeps that
        // number.
        ran.status = inTime && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return ran;
    }
    ran.started = true;
    ran.status = WEXITSTATUS(status);
    return ran;
}

}  // namespace pennik
