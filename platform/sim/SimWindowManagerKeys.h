#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/KeySource.h"
#include "platform/WindowManagerKeys.h"

namespace pennik {

// A window manager that binds some of the chords in its configuration, as the shell's
// tests need one: it answers read() from its state, a free() takes its bindings out
// (once, until given back) and says what it changed, and every call is counted. Called
// from background jobs: the state is behind a lock, and a test sets it before it acts.
class SimWindowManagerKeys final : public WindowManagerKeys {
  public:
    struct State {
        std::string name = {};                // empty: no window manager says who it is
        std::vector<std::string> binds = {};  // with the hold key below
        std::uint64_t bindsWithHold = kFlagCommand;
        std::string file = {};  // the file a free edits; empty: ~/.config/NAME/rc
        bool canFree = true;
        bool freeFails = false;  // its file cannot be written
        bool freed = false;      // our change is in place
        int reads = 0, frees = 0, givebacks = 0;
        int onMainThread = 0;  // calls made on the thread that built it: never allowed
    };
    State state();
    void set(State s);

    WindowManagerChords read(std::uint64_t holdFlag,
                             const std::vector<std::int64_t>& keys) override;
    Outcome free(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) override;
    Outcome giveBack() override;

    // What a free says it changed, and the file it changes.
    std::string changedText() const;
    std::string file() const;

  private:
    void called();

    const std::thread::id main_ = std::this_thread::get_id();
    mutable std::mutex mu_;
    State s_;
};

}  // namespace pennik
