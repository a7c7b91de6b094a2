#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace pennik {

// SIGINT, SIGTERM and SIGHUP end the program in order: the handler only
// writes the signal's number to a pipe, and the event loop reads it and calls
// `onSignal` on the main thread, where quitting is safe. One at a time.
class QuitSignals {
  public:
    explicit QuitSignals(std::function<void(int signal)> onSignal);
    ~QuitSignals();  // the default handlers again
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool installed() const { return notifier_ != nullptr; }

  private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pennik
