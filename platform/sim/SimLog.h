#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace pennik {

// The unified log as a test sees it: every line rendered as the platform
// renders it and kept in order. Background jobs log too, hence the lock.
class SimLog : public Log {
  public:
    struct Line {
        std::string subsystem, category;
        LogLevel level;
        std::string text;
    };

    void write(const std::string& subsystem, const std::string& category, LogLevel level,
               std::string_view format, std::span<const LogArg> args) override;

    // Also shown as written (a demonstration prints its log); called under
    // the log's lock, from whichever thread logs. Set before anything logs.
    std::function<void(const Line&)> echo;

    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    std::size_t count(std::string_view text) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace pennik
