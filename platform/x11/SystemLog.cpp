/*
 * Writes a log entry to stderr and, if a syslog socket was found at construction, to syslog as
 * well. The text is rendered before the mutex is taken; the lock then keeps the lines of different
 * threads whole and covers the one-time opening of syslog.
 */
#include "platform/x11/SystemLog.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pennik {

namespace {

int priority(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return LOG_DEBUG;
        case LogLevel::info:
            return LOG_INFO;
        case LogLevel::defaultLevel:
            return LOG_NOTICE;
        case LogLevel::error:
            return LOG_ERR;
        case LogLevel::fault:
            return LOG_CRIT;
    }
    return LOG_NOTICE;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::defaultLevel:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "notice";
}

}  // namespace

SystemLog::SystemLog() {
    // The journal (or a syslog daemon) listens on this socket when present.
    struct stat st;
    // Looked at once: a daemon that starts later is not noticed by this object.
    syslog_ = stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode);
}

SystemLog::~SystemLog() {
    // An empty ident_ means openlog was not called, so there is nothing to close.
    if (!ident_.empty()) closelog();
}

std::string SystemLog::line(const std::string& category, LogLevel level, const std::string& text) {
    return "pennik [" + category + "] " + levelName(level) + ": " + text;
}

void SystemLog::write(const std::string& subsystem, const std::string& category, LogLevel level,
                      std::string_view format, std::span<const LogArg> args) {
    const std::string text = renderLogFormat(format, args);
    std::lock_guard lock(mu_);
    // Debug lines are kept by the journal but not shown unless asked for.
    if (level != LogLevel::debug || std::getenv("PENNIK_LOG_DEBUG")) {
        const std::string l = line(category, level, text) + "\n";
        std::fwrite(l.data(), 1, l.size(), stderr);
        std::fflush(stderr);
    }
    if (!syslog_) return;
    if (ident_.empty()) {
        // openlog keeps the pointer it is given, so the name has to live in a member that is not
        // changed afterwards. The first entry's subsystem thus names those that follow too.
        ident_ = subsystem.empty() ? "pennik" : subsystem;
        openlog(ident_.c_str(), LOG_PID, LOG_USER);
    }
    ::syslog(priority(level), "[%s] %s", category.c_str(), text.c_str());
}

}  // namespace pennik
