/*
 * Plays a window manager's key configuration out of one State kept behind a lock. A successful
 * free sets a mark that makes later reads leave out the bindings and report the change instead,
 * until a give-back clears it. Reads, frees and give-backs count themselves before they decide
 * anything, so a refused call shows in the counters too.
 */
#include "platform/sim/SimWindowManagerKeys.h"

namespace pennik {

SimWindowManagerKeys::State SimWindowManagerKeys::state() {
    std::lock_guard guard(mu_);
    return s_;
}

void SimWindowManagerKeys::set(State s) {
    std::lock_guard guard(mu_);
    s_ = std::move(s);
}

// Writes s_ without locking, so the caller must already hold mu_.
void SimWindowManagerKeys::called() {
    if (std::this_thread::get_id() == main_) ++s_.onMainThread;
}

// Takes no lock: read() and free() call it while holding mu_, which is not recursive. Binds "a"
// and "b" give "a, b taken out of" and the file.
std::string SimWindowManagerKeys::changedText() const {
    std::string list;
    for (const auto& b : s_.binds) list += (list.empty() ? "" : ", ") + b;
    return list + " taken out of " + file();
}

std::string SimWindowManagerKeys::file() const {
    return s_.file.empty() ? "~/.config/" + s_.name + "/rc" : s_.file;
}

WindowManagerChords SimWindowManagerKeys::read(std::uint64_t holdFlag,
                                               const std::vector<std::int64_t>&) {
    std::lock_guard guard(mu_);
    called();
    ++s_.reads;
    WindowManagerChords out;
    out.windowManager = s_.name;
    // The hold flags must match exactly; a different hold key reads as no bound chords, not as an
    // error.
    if (!s_.freed && holdFlag == s_.bindsWithHold) out.bound = s_.binds;
    out.canFree = s_.canFree && !s_.name.empty();
    out.freedByUs = s_.freed;
    if (s_.freed) out.changed = changedText();
    return out;
}

WindowManagerKeys::Outcome SimWindowManagerKeys::free(std::uint64_t,
                                                      const std::vector<std::int64_t>&) {
    std::lock_guard guard(mu_);
    called();
    ++s_.frees;
    if (s_.freed) return {false, "a change is already in place: give it back first"};
    if (s_.freeFails || !s_.canFree) return {false, "cannot write " + file()};
    s_.freed = true;
    return {true, changedText()};
}

WindowManagerKeys::Outcome SimWindowManagerKeys::giveBack() {
    std::lock_guard guard(mu_);
    called();
    ++s_.givebacks;
    if (!s_.freed) return {false, "nothing to give back"};
    s_.freed = false;
    return {true, file() + " restored"};
}

}  // namespace pennik
