#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "settings/AppLog.h"
#include "settings/HoldKey.h"
#include "settings/Prefs.h"

namespace pennik {

// The state behind the settings window: the two permissions, other running
// window switchers, the sibling application, the hold key, the switches and
// the login item. Every published field is assigned only when it changes, and
// each change tells the observers (the view) once. Main thread only.
class SettingsModel {
  public:
    struct Rival {
        std::string_view bundleIdentifier;
        std::string_view name;
    };
    // Other window switchers that take the same keys.
    static constexpr std::array<Rival, 3> rivals{{
        {"com.lwouis.alt-tab-macos", "AltTab"},
        {"com.manytricks.Witch", "Witch"},
        {"com.contextsformac.Contexts", "Contexts"},
    }};
    // The sibling application's executable file names.
    static constexpr std::array<std::string_view, 2> siblingNames{"Quillmark", "Tarvik"};
    static constexpr double kPollInterval = 1.5;

    SettingsModel(const Platform& platform, const Prefs& prefs, AppLog& log);
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    // Published fields.
    bool trusted() const { return trusted_; }
    bool canCapture() const { return canCapture_; }
    bool captureCanBeGranted() const { return platform_.capture.accessCanBeGranted(); }
    const std::vector<std::string>& others() const { return others_; }
    bool tarvikRunning() const { return tarvikRunning_; }
    HoldKey hold() const { return hold_; }
    const std::map<Prefs::Switch, bool>& switches() const { return switches_; }
    // A switch as its toggle shows it: its default when the map has no entry.
    bool isOn(Prefs::Switch s) const;
    bool launchAtLogin() const { return launchAtLogin_; }
    // The chords the key tap could not have because another program holds
    // them (often the window manager's own switcher); empty when it has them.
    const std::vector<std::string>& refusedChords() const { return refusedChords_; }
    // What the window manager's own configuration binds of the chords, and whether a
    // change of ours is in place; read on a background job, so empty until the first
    // read is in.
    const WindowManagerChords& windowManager() const { return windowManager_; }
    // The chords the user cannot have now: those the key tap was refused, with those
    // the window manager binds (some take theirs beside the tap's grabs, unseen).
    std::vector<std::string> conflicts() const;
    // A take or give back is running.
    bool windowManagerBusy() const { return windowManagerBusy_; }
    // Why the latest take or give back changed nothing; empty after one that worked.
    const std::string& windowManagerFailure() const { return windowManagerFailure_; }
    // The one action: free the chords the window manager's own way, then grab them;
    // and give exactly that change back. Each runs on a background job and republishes.
    void takeChords();
    void giveBackChords();
    // Re-reads the window manager's bindings on a background job.
    void readWindowManager();

    // What the window calls keys and the computer in.
    const DesktopWords& words() const { return platform_.words; }

    // Re-applies the program's state; set by the application delegate.
    std::function<void()> onChange;

    // Called after each change of a published field. The returned number
    // removes the observer again.
    int observe(std::function<void()> observer);
    void unobserve(int id);

    // Re-reads what can change outside the program; only a change of trust
    // calls onChange.
    void refresh();
    // Re-reads only the refused chords (the key tap took or lost one).
    void refreshChords();
    // Refresh now and every 1.5 s until stopPolling(); one timer at most.
    void startPolling();
    void stopPolling();
    bool polling() const { return timer_ != nullptr; }

    void setHold(HoldKey key);
    void setLaunchAtLogin(bool on);
    // The switch's toggle was flipped: store it, show it, apply it.
    void setSwitch(Prefs::Switch s, bool on);

    // Names of running rival switchers, in running order, a name per copy.
    static std::vector<std::string> runningRivals(Apps& apps);
    static bool siblingRunning(Apps& apps);

  private:
    template <class T>
    bool publish(T& field, T value) {
        if (field == value) return false;
        field = std::move(value);
        changed();
        return true;
    }
    void changed();
    bool loginEnabled();
    std::uint64_t holdFlag() const;
    // Publishes refused chords; a change re-reads the window manager's.
    void publishRefused();
    void act(bool take);

    Platform platform_;
    const Prefs& prefs_;
    AppLog& log_;

    bool trusted_;
    bool canCapture_;
    std::vector<std::string> others_;
    bool tarvikRunning_ = false;
    HoldKey hold_;
    std::map<Prefs::Switch, bool> switches_;
    bool launchAtLogin_;
    std::vector<std::string> refusedChords_;
    WindowManagerChords windowManager_;
    bool windowManagerBusy_ = false;
    std::string windowManagerFailure_;
    int reads_ = 0;  // background reads asked for; an older one's answer is dropped

    TaskHandle timer_;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 0;
    Lifetime lifetime_;
};

}  // namespace pennik
