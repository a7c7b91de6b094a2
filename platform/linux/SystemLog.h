#pragma once

#include <mutex>
#include <string>

#include "platform/Log.h"

namespace pennik {

// The log on Linux: each line rendered as the platform renders it
// (renderLogFormat: texts stay "<private>" unless marked public), escaped
// (no control character of a text reaches a terminal), and written
// to standard error, and to the system journal through syslog(3) when a log
// daemon listens (/dev/log). The subsystem names the syslog identity, the
// category leads the line. Any thread.
class SystemLog : public Log {
  public:
    SystemLog();
    ~SystemLog() override;

    void write(const std::string& subsystem, const std::string& category, LogLevel level,
               std::string_view format, std::span<const LogArg> args) override;

    // The line as written to standard error.
    static std::string line(const std::string& category, LogLevel level, const std::string& text);
    // `text` with what would act instead of showing escaped: controls as
    // \n, \t, \r or \x1b, C1, separator and bidirectional controls as
    // \u{202e}, bytes that are not UTF-8 as \xff, the backslash doubled.
    static std::string escaped(std::string_view text);
    // Whether the lines also go to syslog.
    bool toSyslog() const { return syslog_; }

  private:
    std::mutex mu_;
    bool syslog_ = false;
    std::string ident_;  // openlog keeps the pointer
};

}  // namespace pennik
