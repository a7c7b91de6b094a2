#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace pennik {

enum class LogLevel { debug, info, defaultLevel, error, fault };

// One argument of a log line: the platform's log takes C-style varargs; here
// each argument keeps the kind it was given as.
using LogArg = std::variant<std::int64_t, std::uint64_t, std::string>;

// The unified log. The sink renders the format as the platform does
// (see renderLogFormat) and files the line under subsystem and category.
// Any thread: background jobs log, and lines from several threads may meet.
class Log {
  public:
    virtual ~Log() = default;
    virtual void write(const std::string& subsystem, const std::string& category, LogLevel level,
                       std::string_view format, std::span<const LogArg> args) = 0;
};

// The platform's rendering of a log format: "%{bool}d" and "%{bool,public}d"
// as true/false, "%{public}s" as the text ("%s" and "%{private}s" redacted as
// "<private>"), "%d", "%u", "%ld", "%lu",
// "%lld", "%llu" as numbers, "%%" as a percent sign. A specifier without an
// argument, or with one of the wrong kind, renders as the platform's
// placeholder "<decode: missing data>" or as the value it has.
std::string renderLogFormat(std::string_view format, std::span<const LogArg> args);

}  // namespace pennik
