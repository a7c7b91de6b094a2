#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>

namespace pennik {

// One copy of the program per user: a second launch finds the first through
// a local socket only this user may open, asks it to reopen (show its
// settings window) and ends.
class ReopenChannel {
  public:
    // The channel's name for this user on one desktop session (the X display:
    // one copy per display, so a virtual desktop may run its own).
    static QString defaultName(const QString& session = {});
    // True when a running copy listens on `name` and has been asked.
    static bool askRunning(const QString& name, int timeoutMs = 500);

    ReopenChannel(const QString& name, std::function<void()> onReopen);
    bool listening() const { return server_.isListening(); }
    // Stops listening and removes the socket, for an end without destructors.
    void close() { server_.close(); }

  private:
    QLocalServer server_;
    std::function<void()> onReopen_;
};

}  // namespace pennik
