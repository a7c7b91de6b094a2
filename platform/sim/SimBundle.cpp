/*
 * Holds an information dictionary and a bundle path under one mutex, so either can be replaced
 * while another thread reads.
 */
#include "platform/sim/SimBundle.h"

#include <utility>

namespace pennik {

SimBundle::SimBundle(Value info, std::string path)
    : info_(std::move(info)), path_(std::move(path)) {}

std::optional<Value> SimBundle::infoValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto v = info_.find(key)) return *v;
    return std::nullopt;
}

std::string SimBundle::bundlePath() {
    std::lock_guard lock(mutex_);
    // The string is copied out before the lock is released, so a later setBundlePath() cannot
    // change what the caller holds.
    return path_;
}

void SimBundle::setInfo(Value info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}

void SimBundle::setInfoValue(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    info_.set(key, std::move(value));
}

void SimBundle::setBundlePath(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

}  // namespace pennik
