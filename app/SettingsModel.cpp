#include "app/SettingsModel.h"

#include <algorithm>

namespace pennik {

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
    for (auto& [id, observer] : observers) observer();
}

bool SettingsModel::loginEnabled() {
    return platform_.loginItems.status() == LoginItemStatus::enabled;
}

void SettingsModel::refresh() {
    if (publish(trusted_, platform_.trust.isProcessTrusted()) && onChange) onChange();
    // After the re-application above, which may have tried the tap again.
    publish(refusedChords_, platform_.keys.refusedChords());
    publish(canCapture_, platform_.capture.preflightAccess());
    publish(others_, runningRivals(platform_.apps));
    publish(tarvikRunning_, siblingRunning(platform_.apps));
    publish(launchAtLogin_, loginEnabled());
}

void SettingsModel::startPolling() {
    refresh();
    if (timer_) return;
    timer_ = platform_.dispatch.repeating(kPollInterval, 0, lifetime_.guard([this] { refresh(); }));
}

void SettingsModel::stopPolling() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

void SettingsModel::setHold(HoldKey key) {
    platform_.defaults.set(Prefs::kHold, Value(std::string(rawValue(key))));
    publish(hold_, key);
    if (onChange) onChange();
    // Another hold key is another chord: it may be free.
    publish(refusedChords_, platform_.keys.refusedChords());
}

void SettingsModel::setLaunchAtLogin(bool on) {
    auto failure = on ? platform_.loginItems.registerItem() : platform_.loginItems.unregisterItem();
    if (failure) log_.error("login item: %{public}s", *failure);
    publish(launchAtLogin_, loginEnabled());
}

void SettingsModel::setSwitch(Prefs::Switch s, bool on) {
    prefs_.set(s, on);
    auto next = switches_;
    next[s] = on;
    publish(switches_, std::move(next));
    if (onChange) onChange();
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
