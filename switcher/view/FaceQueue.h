#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

namespace pennik {

class TileView;

// The tiles' slow drawing (a face painted anew, a thumbnail scaled well), one piece per turn
// of the event loop. A key command that arrives meanwhile waits for one piece at most, never
// for a whole panel's worth of them. A tile keeps showing its last face until the new one is
// ready. Main thread only.
class FaceQueue {
  public:
    // The one queue every tile uses.
    static FaceQueue& shared();

    // Work for this tile on a coming turn; once while it waits. A tile that is gone by then
    // is skipped.
    void add(TileView* tile);
    // Next, before the others: the rest of a piece of work that was split in two.
    void addFirst(TileView* tile);
    // Whether any tile still waits.
    bool idle() const { return waiting_.empty(); }
    // Pieces done since start, for tests and benchmarks.
    long turns() const { return turns_; }

  private:
    FaceQueue() = default;
    void schedule();
    void turn();

    QObject context_;  // what the posted turns are delivered to
    std::deque<QPointer<TileView>> waiting_;
    bool scheduled_ = false;
    long turns_ = 0;
};

}  // namespace pennik
