#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KeySource.h"

namespace pennik {

// The system's key-event stream. A test feeds events from its own thread; the
// program's tap serves them on the thread that runs the tap (its "KeyTap"
// thread). As on the platform, each event is held until every enabled tap
// has answered, then goes to the frontmost application or is dropped.
// Every member is safe from any thread.
class SimKeySource : public KeySource {
  public:
    // Modifier key codes used by flagsChanged().
    static constexpr std::int64_t kCommandKey = 55;
    static constexpr std::int64_t kShiftKey = 56;
    static constexpr std::int64_t kOptionKey = 58;
    static constexpr std::int64_t kControlKey = 59;

    struct Fed {
        std::uint32_t type;
        KeyEvent event;
        bool seen;            // a tap's callback was asked
        bool delivered;       // passed on to the frontmost application
        std::int32_t target;  // that application's process id (0: none)
    };

    SimKeySource();
    ~SimKeySource() override;

    // KeySource
    std::unique_ptr<EventTap> createTap(std::uint64_t eventMask, TapCallback callback) override;
    std::uint64_t flagsState() override;
    void setTriggers(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) override;
    std::vector<std::string> refusedChords() override;
    bool holdsChord(std::int64_t key) override;
    void setOnChordsChanged(std::function<void()> changed) override;
    void retryChords() override;

    // Feeding. Each call blocks until the event's fate is known and returns
    // whether it reached the frontmost application.
    bool post(std::uint32_t type, KeyEvent event);
    bool keyDown(std::int64_t keyCode, bool autorepeat = false);  // with the held modifiers
    bool keyUp(std::int64_t keyCode);
    bool flagsChanged(std::uint64_t flags);  // the modifiers now held

    // The modifiers change without any event (a release the tap never saw).
    void setHeldFlags(std::uint64_t flags);
    // The system disables every enabled tap (kTapDisabledByTimeout or
    // kTapDisabledByUserInput): each gets the notice on its own thread;
    // returns once the notices were answered.
    void disableTaps(std::uint32_t reason);

    void setTapCreationFails(bool fails);
    // Another program holds the chord of the hold key's flag and this trigger
    // key (`names`: its forms as refusedChords() gives them), or lets go of
    // it. As on a source that sees only what it grabs, a tap's grab round
    // decides: its creation, a new hold key, retryChords() (the simulated tap
    // retries only when asked). A chord the live tap lacks does not reach
    // it: its key-down goes on to the application.
    void holdElsewhere(std::uint64_t holdFlag, std::int64_t key, std::vector<std::string> names);
    void letGo(std::uint64_t holdFlag, std::int64_t key);
    std::size_t retryCalls() const;
    // What the latest grab round was refused, set without a round (for tests of the
    // program's shell, which has no tap of its own).
    void setRefused(std::vector<std::string> names);
    void setFrontmost(std::int32_t pid);  // kept current by the desktop

    std::vector<Fed> fed() const;
    std::size_t tapCount() const;  // taps created and not invalidated
    bool tapEnabled() const;       // some tap is enabled
    std::uint64_t lastEventMask() const;
    // What the source was told of the chords, and the newest live tap of
    // its list. The Mac's taps see every key and need neither; the
    // simulation only keeps it, so tests can check that it is told.
    struct Told {
        std::uint64_t hold = 0;
        std::vector<std::int64_t> triggers;
        std::size_t triggerCalls = 0;  // how often the chords were asked for
        bool listOpen = false;
    };
    Told told() const;
    std::size_t heldEvents() const;  // events waiting for a tap to answer

    // How long a feeder waits for a tap that does not answer before the
    // system gives up on it (real seconds; a guard against a hung test only).
    static constexpr double kTapAnswerBound = 5.0;

    struct Core;  // shared with the taps

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace pennik
