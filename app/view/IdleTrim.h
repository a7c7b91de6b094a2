#pragma once

#include <QObject>
#include <QTimer>

namespace pennik {

// Gives memory back to the system a while after one of the program's windows
// goes away (the panel after a switch, the settings window): the buffers of
// the hidden windows (as large as the windows were; the toolkit makes them
// again when a window is next painted, at a fraction of a millisecond per
// megabyte), and the allocator's free pages, since the list's copies, its
// tiles and the captures that followed are freed by then. Without this all of
// it stays for the next burst, which may come hours later. Once per quiet spell: a window hidden
// meanwhile restarts the wait, and nothing runs while nothing is hidden.
class IdleTrim : public QObject {
  public:
    static constexpr int kDelayMs = 1500;  // after the focus capture that follows a switch (1 s)

    explicit IdleTrim(QObject& watched, int delayMs = kDelayMs);
    ~IdleTrim() override;
    IdleTrim(const IdleTrim&) = delete;
    IdleTrim& operator=(const IdleTrim&) = delete;

    // Trims so far, for tests.
    int trims() const { return trims_; }
    bool pending() const { return timer_.isActive(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject& watched_;
    QTimer timer_;
    int trims_ = 0;
};

}  // namespace pennik
