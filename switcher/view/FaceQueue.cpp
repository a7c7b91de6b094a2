#include "switcher/view/FaceQueue.h"

#include <QMetaObject>

#include "switcher/view/TileView.h"

namespace pennik {

FaceQueue& FaceQueue::shared() {
    static FaceQueue* one = new FaceQueue;  // never destroyed, like the renditions it makes
    return *one;
}

void FaceQueue::add(TileView* tile) {
    if (tile->queued_) return;
    tile->queued_ = true;
    waiting_.emplace_back(tile);
    schedule();
}

void FaceQueue::addFirst(TileView* tile) {
    if (tile->queued_) return;
    tile->queued_ = true;
    waiting_.emplace_front(tile);
    schedule();
}

void FaceQueue::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // A posted event, one per turn: events posted while the loop delivers them wait for the
    // next turn, so the event loop looks at its sockets (the key commands) between two pieces.
    QMetaObject::invokeMethod(
        &context_, [this] { turn(); }, Qt::QueuedConnection);
}

void FaceQueue::turn() {
    scheduled_ = false;
    // One piece of real work; tiles with nothing left to do (gone, dropped, painted meanwhile
    // by a grab) cost nothing and do not count.
    while (!waiting_.empty()) {
        QPointer<TileView> tile = waiting_.front();
        waiting_.pop_front();
        if (!tile) continue;
        tile->queued_ = false;
        if (tile->work()) {
            ++turns_;
            break;
        }
    }
    if (!waiting_.empty()) schedule();
}

}  // namespace pennik
