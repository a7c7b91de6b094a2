#include "app/view/IdleTrim.h"

#include <QEvent>
#include <QWidget>

#include "platform/Allocator.h"

namespace pennik {

IdleTrim::IdleTrim(QObject& watched, int delayMs) : watched_(watched) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        Allocator::releaseFree();
        ++trims_;
    });
    watched_.installEventFilter(this);
}

IdleTrim::~IdleTrim() {
    watched_.removeEventFilter(this);
}

bool IdleTrim::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        timer_.start();
    return false;
}

}  // namespace pennik
