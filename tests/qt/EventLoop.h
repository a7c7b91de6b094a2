#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace pennik {

// Runs the main thread's event loop until `done` holds or `bound` real
// seconds have passed; true when it holds. The condition is looked at after
// every millisecond of running, so nothing waits longer than it must.
inline bool runUntil(const std::function<bool()>& done, double bound = 10) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(static_cast<int>(bound * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace pennik
