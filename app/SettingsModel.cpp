/*
 * Holds what the settings window shows and carries out what its controls change. Polled values go
 * through publish, which stores and tells the observers only on a difference; onChange is separate
 * and has the program re-apply its state. Reads and changes of the window manager's bindings run
 * on background jobs, whose answers return through dispatch.async to a callback guarded by
 * lifetime_. The counter reads_ and the flag windowManagerBusy_ decide whether the answer to a
 * plain read still counts.
 */
#include "app/SettingsModel.h"

#include <algorithm>

#include "platform/KeySource.h"

namespace pennik {

// loginEnabled() is called on a half-built object; that works because platform_ is declared, and
// so initialised, before the fields read through it. The rivals, the sibling and the window
// manager's chords keep their empty defaults until the first refresh and read.
SettingsModel::SettingsModel(const Platform& platform, const Prefs& prefs, AppLog& log)
    : platform_(platform),
      prefs_(prefs),
      log_(log),
      trusted_(platform_.trust.isProcessTrusted()),
      canCapture_(platform_.capture.preflightAccess()),
      hold_(prefs.hold()),
      launchAtLogin_(loginEnabled()),
      refusedChords_(platform_.keys.refusedChords()) {
    for (Prefs::Switch s : Prefs::allSwitches) switches_[s] = prefs.isOn(s);
}

bool SettingsModel::isOn(Prefs::Switch s) const {
    auto found = switches_.find(s);
    return found == switches_.end() ? Prefs::byDefault(s) : found->second;
}

// Numbers count up and are not handed out again, so a stale one cannot remove a later observer.
int SettingsModel::observe(std::function<void()> observer) {
    observers_[nextObserver_] = std::move(observer);
    return nextObserver_++;
}

void SettingsModel::unobserve(int id) {
    observers_.erase(id);
}

void SettingsModel::changed() {
    // A copy: an observer may add or remove observers.
    auto observers = observers_;
    // An observer removed during this round is still called in it, and one added waits for the
    // next change.
    for (auto& [id, observer] : observers) observer();
}

bool SettingsModel::loginEnabled() {
    return platform_.loginItems.status() == LoginItemStatus::enabled;
}

void SettingsModel::refresh() {
    // Trust is stored before onChange runs, so code it calls that asks this model gets the new
    // value.
    if (publish(trusted_, platform_.trust.isProcessTrusted()) && onChange) onChange();
    // After the re-application above, which may have tried the tap again.
    publishRefused();
    publish(canCapture_, platform_.capture.preflightAccess());
    publish(others_, runningRivals(platform_.apps));
    publish(tarvikRunning_, siblingRunning(platform_.apps));
    publish(launchAtLogin_, loginEnabled());
}

// Unlike publishRefused, a difference here does not lead to a new read of the window manager's
// bindings.
void SettingsModel::refreshChords() {
    publish(refusedChords_, platform_.keys.refusedChords());
}

// A second call still refreshes and re-reads the bindings before it finds the timer in place. The
// timer's ticks run refresh alone, so they reach the window manager only when the refused chords
// differ.
void SettingsModel::startPolling() {
    refresh();
    readWindowManager();
    if (timer_) return;
    timer_ = platform_.dispatch.repeating(kPollInterval, 0, lifetime_.guard([this] { refresh(); }));
}

void SettingsModel::stopPolling() {
    if (timer_) timer_->cancel();
    // Dropping the handle lets the next startPolling make a new timer.
    timer_.reset();
}

void SettingsModel::setHold(HoldKey key) {
    platform_.defaults.set(Prefs::kHold, Value(std::string(rawValue(key))));
    publish(hold_, key);
    if (onChange) onChange();
    // Another hold key is another chord: it may be free.
    publishRefused();
    // publishRefused may just have asked for a read; this one has the higher number, so the
    // earlier answer is dropped.
    readWindowManager();
}

void SettingsModel::setLaunchAtLogin(bool on) {
    auto failure = on ? platform_.loginItems.registerItem() : platform_.loginItems.unregisterItem();
    if (failure) log_.error("login item: %{public}s", *failure);
    // The status is read back instead of storing `on`, so after a failed call the field still
    // tells what the system has.
    publish(launchAtLogin_, loginEnabled());
}

void SettingsModel::setSwitch(Prefs::Switch s, bool on) {
    prefs_.set(s, on);
    // Changed in a copy, because publish compares with the field: an edit in place would leave no
    // difference to announce.
    auto next = switches_;
    next[s] = on;
    publish(switches_, std::move(next));
    if (onChange) onChange();
}

namespace {

// The trigger keys the key tap asks for (Tab, grave).
const std::vector<std::int64_t> kTriggers{48, 50};

}  // namespace

std::uint64_t SettingsModel::holdFlag() const {
    return hold_ == HoldKey::option ? kFlagAlternate : kFlagCommand;
}

std::vector<std::string> SettingsModel::conflicts() const {
    std::vector<std::string> out;
    // A window manager's own Control form (openbox's C-A-Tab, GNOME's panel switch) costs
    // only the sticky list, and freeing the chord leaves it bound: while the chord itself
    // is ours it is no conflict to act on.
    for (const auto& chord : refusedChords_) {
        // A refused `Alt+Control+grave` is sticky with key 50, so it is left out while the tap
        // holds the chord on 50 and listed otherwise. A chord without `+Control+` is listed either
        // way.
        const bool sticky = chord.find("+Control+") != std::string::npos;
        const std::int64_t key = chord.ends_with("+grave") ? 50 : 48;
        if (!sticky || !platform_.keys.holdsChord(key)) out.push_back(chord);
    }
    for (const auto& chord : windowManager_.bound)
        if (std::find(out.begin(), out.end(), chord) == out.end()) out.push_back(chord);
    return out;
}

void SettingsModel::publishRefused() {
    if (publish(refusedChords_, platform_.keys.refusedChords())) readWindowManager();
}

void SettingsModel::readWindowManager() {
    // With reads 1 and 2 both under way, reads_ is 2, so answer 1 is dropped whichever comes in
    // first.
    const int read = ++reads_;
    WindowManagerKeys& wm = platform_.windowManager;
    Dispatch& dispatch = platform_.dispatch;
    auto done = lifetime_.guard([this, read](WindowManagerChords chords) {
        // An action republishes what it did; a read that overtook it is older news.
        if (read != reads_ || windowManagerBusy_) return;
        publish(windowManager_, std::move(chords));
    });
    // The job takes the flag by value and the platform's objects by reference, so it reads no
    // field of this model off the main thread.
    dispatch.background(QoS::utility, [&wm, &dispatch, done, flag = holdFlag()] {
        WindowManagerChords chords = wm.read(flag, kTriggers);
        dispatch.async([done, chords = std::move(chords)]() mutable { done(std::move(chords)); });
    });
}

void SettingsModel::takeChords() {
    act(true);
}

void SettingsModel::giveBackChords() {
    act(false);
}

// One action at a time: a call during another is ignored. The flag is set and announced before the
// job starts, so observers can show the action as running.
void SettingsModel::act(bool take) {
    if (windowManagerBusy_) return;
    windowManagerBusy_ = true;
    changed();
    WindowManagerKeys& wm = platform_.windowManager;
    KeySource& keys = platform_.keys;
    Dispatch& dispatch = platform_.dispatch;
    auto done = lifetime_.guard(
        [this, take](WindowManagerKeys::Outcome outcome, WindowManagerChords chords) {
            windowManagerBusy_ = false;
            const std::string name =
                chords.windowManager.empty() ? std::string("(unknown)") : chords.windowManager;
            if (outcome.ok)
                log_.notice("window manager %{public}s: %{public}s: %{public}s", name,
                            take ? "freed the chords" : "gave the chords back", outcome.what);
            else
                log_.error("window manager %{public}s: %{public}s: %{public}s", name,
                           take ? "could not free the chords" : "could not give the chords back",
                           outcome.what);
            windowManagerFailure_ = outcome.ok ? std::string() : outcome.what;
            // Read after the change: newer than any read still on its way, which goes.
            ++reads_;
            // Assigned without publish: the busy flag and the failure text may have changed too,
            // so one changed() tells of all three even when the chords are the same.
            windowManager_ = std::move(chords);
            changed();
            // The key tap's answer to the retry may come a moment later.
            publishRefused();
        });
    // The flag is fixed when the action is asked for, so a hold key changed meanwhile cannot make
    // the freeing and the read after it differ.
    dispatch.background(QoS::userInitiated, [&wm, &keys, &dispatch, done, take, flag = holdFlag()] {
        WindowManagerKeys::Outcome outcome = take ? wm.free(flag, kTriggers) : wm.giveBack();
        // Freed: the tap takes the chords now rather than at its next retry.
        if (outcome.ok && take) keys.retryChords();
        // Read after a failure as well, so the window shows what is bound now.
        WindowManagerChords chords = wm.read(flag, kTriggers);
        dispatch.async([done, outcome = std::move(outcome), chords = std::move(chords)]() mutable {
            done(std::move(outcome), std::move(chords));
        });
    });
}

std::vector<std::string> SettingsModel::runningRivals(Apps& apps) {
    std::vector<std::string> names;
    for (const Apps::Running& app : apps.running()) {
        if (!app.identifier) continue;
        for (const Rival& rival : rivals)
            if (*app.identifier == rival.bundleIdentifier) names.emplace_back(rival.name);
    }
    return names;
}

bool SettingsModel::siblingRunning(Apps& apps) {
    for (const Apps::Running& app : apps.running()) {
        const auto& path = app.executable;
        if (!path) continue;
        // Only the file name counts: `/opt/Tarvik/helper` gives `helper` and does not match,
        // `/opt/bin/Tarvik` does. A path without a slash is compared whole.
        auto slash = path->find_last_of('/');
        std::string_view file = slash == std::string::npos
                                    ? std::string_view(*path)
                                    : std::string_view(*path).substr(slash + 1);
        if (std::find(siblingNames.begin(), siblingNames.end(), file) != siblingNames.end())
            return true;
    }
    return false;
}

}  // namespace pennik
