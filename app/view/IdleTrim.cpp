#include "app/view/IdleTrim.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QWidget>

#include "platform/Allocator.h"

namespace pennik {

IdleTrim::IdleTrim(QObject& watched, int delayMs) : watched_(watched) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A hidden window's buffer is as large as the window was; the toolkit makes it
        // again at the window's size when the window is next painted.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->isVisible() && window->backingStore() &&
                window->backingStore()->size() != QSize(1, 1))
                window->backingStore()->resize(QSize(1, 1));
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
