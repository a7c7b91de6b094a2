/*
 * Turns quit signals into ordinary callbacks on the event loop. The handler only writes the
 * signal's number to a pipe; a socket notifier then reads it and calls onSignal outside signal
 * context. The pipe is shared by the whole process, so one object at a time can own it.
 */
#include "app/view/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pennik {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int pipeFds[2] = {-1, -1};

extern "C" void onQuitSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit: nothing is lost.
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    // The interrupted code may be about to read errno, which write can change.
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    // A second object made while one is active stays without a notifier, and its destructor then
    // leaves the pipe and handlers alone.
    if (pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        unsigned char byte = 0;
        // The read end is non-blocking, so an empty pipe ends the loop.
        while (read(pipeFds[0], &byte, 1) == 1)
            if (onSignal_) onSignal_(byte);
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    // Handlers go before the pipe closes, so none writes to a closed or reused descriptor.
    for (int s : kSignals) std::signal(s, SIG_DFL);
    notifier_.reset();
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace pennik
