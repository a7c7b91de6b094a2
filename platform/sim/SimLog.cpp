/*
 * Renders each log call into a finished line, passes it to the optional echo and stores it, while
 * the readers return copies or counts taken under the same mutex.
 */
#include "platform/sim/SimLog.h"

#include <algorithm>

namespace pennik {

void SimLog::write(const std::string& subsystem, const std::string& category, LogLevel level,
                   std::string_view format, std::span<const LogArg> args) {
    Line line{subsystem, category, level, renderLogFormat(format, args)};
    std::lock_guard lock(mutex_);
    // The echo runs under the lock, so it must not call back into this log. It comes before the
    // move that empties the line.
    if (echo) echo(line);
    lines_.push_back(std::move(line));
}

std::vector<SimLog::Line> SimLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> SimLog::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (auto& line : lines_) out.push_back(line.text);
    return out;
}

std::size_t SimLog::count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](auto& l) { return l.text == text; }));
}

void SimLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace pennik
