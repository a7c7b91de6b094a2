#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace pennik {

// Waits on the condition itself, bounded, running the event loop meanwhile.
template <class F>
bool eventually(F condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

}  // namespace pennik
