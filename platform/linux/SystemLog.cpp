#include "platform/linux/SystemLog.h"

#include "core/Utf8.h"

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

void appendHex(std::string& out, unsigned value, const char* prefix, const char* suffix) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02x%s", prefix, value, suffix);
    out += buf;
}

// What a terminal or a log viewer would act on instead of showing: C0 and
// C1 controls, line and paragraph separators, and the bidirectional
// controls that reorder what follows them.
bool acted(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x061c || cp == 0x200e ||
           cp == 0x200f || (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string SystemLog::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8Decode(text, i, cp);
        if (n == 0) {
            appendHex(out, static_cast<unsigned char>(text[i]), "\\x", "");  // not UTF-8
            ++i;
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\t')
            out += "\\t";
        else if (cp == '\r')
            out += "\\r";
        else if (cp < 0x20 || cp == 0x7f)
            appendHex(out, static_cast<unsigned>(cp), "\\x", "");
        else if (acted(cp))
            appendHex(out, static_cast<unsigned>(cp), "\\u{", "}");
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

SystemLog::SystemLog() {
    // The journal (or a syslog daemon) listens on this socket when present.
    struct stat st;
    syslog_ = stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode);
}

SystemLog::~SystemLog() {
    if (!ident_.empty()) closelog();
}

std::string SystemLog::line(const std::string& category, LogLevel level, const std::string& text) {
    return "pennik [" + category + "] " + levelName(level) + ": " + text;
}

void SystemLog::write(const std::string& subsystem, const std::string& category, LogLevel level,
                      std::string_view format, std::span<const LogArg> args) {
    // Texts come from other clients (window titles, the window manager's
    // name): nothing in them may act on the terminal or split the line.
    const std::string text = escaped(renderLogFormat(format, args));
    std::lock_guard lock(mu_);
    // Debug lines are kept by the journal but not shown unless asked for.
    if (level != LogLevel::debug || std::getenv("PENNIK_LOG_DEBUG")) {
        const std::string l = line(category, level, text) + "\n";
        std::fwrite(l.data(), 1, l.size(), stderr);
        std::fflush(stderr);
    }
    if (!syslog_) return;
    if (ident_.empty()) {
        ident_ = subsystem.empty() ? "pennik" : subsystem;
        openlog(ident_.c_str(), LOG_PID, LOG_USER);
    }
    ::syslog(priority(level), "[%s] %s", category.c_str(), text.c_str());
}

}  // namespace pennik
