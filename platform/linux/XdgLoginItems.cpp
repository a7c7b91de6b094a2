/*
 * Keeps the program's autostart entry as one desktop file, whose presence and content are the
 * whole state. The constructor settles the executable and the file's path; registerItem() turns
 * the executable into an Exec value, makes the folders and puts the file in place by rename.
 * status() reads that file afresh each time, so changes made by other programs are seen.
 * Registering and unregistering return nothing on success and a message for the user on failure.
 */
#include "platform/linux/XdgLoginItems.h"

#include "core/Utf8.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pennik {

namespace {

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "login";

// A relative XDG_CONFIG_HOME or HOME is passed over like an unset one, since it would depend on
// the working directory. The password database is the last resort.
std::string configFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    return h + "/.config";
}

// The characters the desktop-entry rules reserve in an Exec argument: one
// that holds any of them is written quoted.
bool reserved(char c) {
    // strchr also matches the terminating NUL, but execValue() turns control characters away
    // before it asks here.
    return std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr;
}

std::string withoutDeletedMark(const std::string& path) {
    static const std::string mark = " (deleted)";
    if (path.size() <= mark.size() ||
        path.compare(path.size() - mark.size(), mark.size(), mark) != 0)
        return path;
    // The mark alone proves nothing, as a file may carry that name itself. If the marked path
    // exists it is kept; otherwise "/usr/bin/pennik (deleted)" becomes "/usr/bin/pennik", where an
    // upgrade puts the new file.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;  // a file that is really named so
    return path.substr(0, path.size() - mark.size());
}

}  // namespace

std::string XdgLoginItems::installedPath(const std::string& executable) {
    return withoutDeletedMark(executable);
}

std::optional<std::string> XdgLoginItems::execValue(const std::string& path) {
    if (path.empty() || !isValidUtf8(path)) return std::nullopt;
    bool quote = false;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return std::nullopt;  // no line of the file can hold it
        // The rules double a percent sign, but inside quotes leave "%%" open,
        // and a launcher in wide use (systemd's autostart generator) looks
        // for the doubled name even unquoted; the same launcher reads a
        // backslash, escaped twice as the rules say, as an escape of its
        // own. No entry with either starts everywhere.
        if (c == '%' || c == '\\') return std::nullopt;
        // One reserved character anywhere is enough to quote the whole path.
        quote = quote || reserved(c);
    }
    std::string arg;
    if (quote) arg += '"';
    for (char c : path) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        arg += c;
    }
    if (quote) arg += '"';
    // The desktop file's own string escape doubles every backslash.
    std::string escaped;
    // The path /opt/a $b/pennik is quoted for its space and dollar sign and becomes "/opt/a
    // \$b/pennik"; this second pass makes it "/opt/a \\$b/pennik" in the file. The order matters:
    // the reader undoes the string escape first, then the quoting.
    for (char c : arg) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace {

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

}  // namespace

XdgLoginItems::XdgLoginItems(Log& log, std::string executable, std::string folder)
    : log_(log), executable_(installedPath(executable)) {
    // A given folder stands in for the configuration folder, not for autostart itself: "/tmp/x"
    // gives "/tmp/x/autostart/pennik.desktop".
    path_ = (folder.empty() ? configFolder() : folder) + "/autostart/pennik.desktop";
}

LoginItemStatus XdgLoginItems::status() {
    std::ifstream in(path_);
    // A file that cannot be opened for whatever reason counts the same as a missing one.
    if (!in) return LoginItemStatus::notRegistered;
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Keys count only inside this group; any other header, such as one for an action,
            // switches them off until it comes round again.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        // Either key alone disables the entry, and the first one found ends the reading. Both
        // sides were trimmed, so "Hidden = true" matches as well, but the values are compared with
        // case.
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

std::optional<std::string> XdgLoginItems::registerItem() {
    const auto exec = execValue(executable_);
    if (!exec) {
        const std::array<LogArg, 1> args{executable_};
        log_.write(kSubsystem, kCategory, LogLevel::error,
                   "the login item is not written: the program's path %{public}s cannot be "
                   "named in an autostart entry",
                   args);
        return "The login item cannot name this program's path in an autostart entry: move the "
               "program to a folder whose path has no control characters, percent sign or "
               "backslash.";
    }
    const std::string folder = path_.substr(0, path_.rfind('/'));
    std::string partial;
    std::stringstream parts(folder);
    std::string part;
    // Makes each missing level in turn, as mkdir makes only one. A level that already exists is
    // fine, and the empty part before the leading slash is skipped.
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return "The autostart folder " + folder + " cannot be made: " + std::strerror(errno);
    }
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Pennik\n"
        "Name[ko]=펜닉\n"
        "Comment=Window switcher\n"
        "Exec=" +
        *exec +
        "\n"
        "NoDisplay=true\n"
        "X-GNOME-Autostart-enabled=true\n";
    // The temporary file sits in the same folder because rename replaces a file atomically only
    // within one filesystem.
    std::string tmpl = path_ + ".tmp-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return "The login item cannot be written: " + std::string(std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // mkstemp creates the file with mode 0600, hence the wider mode. The data is synced before the
    // rename, so a crash cannot leave the final name on unwritten content.
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = close(fd) == 0 && ok;
    const int err = errno;
    if (!ok || std::rename(tmpl.c_str(), path_.c_str()) != 0) {
        // When ok holds, it was rename that failed and errno is its own. It is read before unlink,
        // which could overwrite it.
        const int e = ok ? errno : err;
        unlink(tmpl.c_str());
        return "The login item cannot be written: " + std::string(std::strerror(e));
    }
    const std::array<LogArg, 1> args{path_};
    log_.write(kSubsystem, kCategory, LogLevel::info, "login item written to %{public}s", args);
    return std::nullopt;
}

std::optional<std::string> XdgLoginItems::unregisterItem() {
    // An entry that is already gone is success, so unregistering twice is harmless.
    if (unlink(path_.c_str()) != 0 && errno != ENOENT)
        return "The login item cannot be removed: " + std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace pennik
