/*
 * Finds the .desktop entry that fits a running program. The constructor settles the folders in
 * order of precedence, load() walks them and turns each file it accepts into an Entry through
 * parse(), and match() compares a program's window class, instance and executable with the
 * entries. Loading runs once, behind a once flag that preload() and match() share, and the entries
 * do not change after it, so match() reads them without a lock.
 */
#include "platform/linux/DesktopEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/Utf8.h"

namespace pennik {

namespace {

// Works byte by byte; the unsigned char parameter keeps bytes above 127 from reaching tolower as
// negative values, which is undefined.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DesktopEntries::DesktopEntries(std::vector<std::string> folders) : folders_(std::move(folders)) {
    if (!folders_.empty()) return;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    // A variable set to nothing counts as unset. The user's folder goes in first, so its entries
    // win over the system's.
    if (home && *home)
        folders_.push_back(std::string(home) + "/applications");
    else if (user && *user)
        folders_.push_back(std::string(user) + "/.local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty()) folders_.push_back(dir + "/applications");
}

std::optional<DesktopEntries::Entry> DesktopEntries::parse(const std::string& id,
                                                           const std::string& text) {
    Entry e;
    e.id = id;
    bool inMain = false, application = false, hidden = false;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups, such as desktop actions, carry their own Name and Exec, which would
            // overwrite the application's.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // The limit counts bytes and can split a character, so the cut comes before the UTF-8
        // pass.
        value = validUtf8(value.substr(0, 1024));
        if (key == "Type") application = value == "Application";
        if (key == "Name") e.name = value;
        // The plain ko name wins whichever line comes first: it overwrites, while ko_KR only fills
        // an empty name.
        if (key == "Name[ko]" || (key == "Name[ko_KR]" && e.koreanName.empty()))
            e.koreanName = value;
        if (key == "GenericName") e.genericName = value;
        if (key == "GenericName[ko]" ||
            (key == "GenericName[ko_KR]" && e.koreanGenericName.empty()))
            e.koreanGenericName = value;
        if (key == "Icon") e.icon = value;
        if (key == "StartupWMClass") e.wmClass = value;
        if (key == "Hidden" && value == "true") hidden = true;
        // For example, "/usr/bin/foo" %U in quotes is cut at the space, loses its quotes and
        // becomes foo.
        if (key == "Exec") {
            std::string program = value.substr(0, value.find(' '));
            if (!program.empty() && program.front() == '"') program = program.substr(1);
            if (!program.empty() && program.back() == '"') program.pop_back();
            e.program = baseName(program);
        }
    }
    if (!application || hidden || e.name.empty()) return std::nullopt;
    return e;
}

void DesktopEntries::load() {
    namespace fs = std::filesystem;
    std::set<std::string> seen;
    for (const std::string& folder : folders_) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, ec), end;
        // A folder that cannot be opened is skipped. An error on a single file does not end the
        // walk, since increment resets ec before the condition is tested again.
        for (; !ec && it != end; it.increment(ec)) {
            // Files directly in the folder have depth 0, so files up to four subfolders down are
            // found.
            if (it.depth() > 3) it.disable_recursion_pending();
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            // The desktop id: the path below the folder, slashes as dashes.
            std::string id = fs::relative(path, folder, ec).string();
            if (ec) continue;
            // Drops the 8 characters of ".desktop": kde/foo.desktop gives kde/foo, then kde-foo.
            id = id.substr(0, id.size() - 8);
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is claimed before parsing, so a Hidden=true entry in the user's folder also
            // suppresses the system entry with that id.
            if (!seen.insert(id).second) continue;  // an earlier folder wins
            std::ifstream file(path);
            std::string text;
            text.resize(64 * 1024);
            file.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(file.gcount()));
            if (auto e = parse(id, text)) entries_.push_back(std::move(*e));
        }
    }
}

void DesktopEntries::preload() {
    // A caller arriving during the load waits here until it is finished.
    std::call_once(loaded_, [this] { load(); });
}

std::optional<DesktopEntries::Entry> DesktopEntries::match(const std::string& className,
                                                           const std::string& instance,
                                                           const std::string& executable) {
    preload();
    const std::string cls = lower(className), inst = lower(instance);
    const std::string exe = baseName(executable);
    auto lastPart = [](const std::string& id) {
        auto dot = id.rfind('.');
        return dot == std::string::npos ? id : id.substr(dot + 1);
    };
    // Best evidence first: the class the entry says its windows have, then its id, then its
    // program.
    for (const Entry& e : entries_)
        if (!e.wmClass.empty() && (lower(e.wmClass) == cls || lower(e.wmClass) == inst)) return e;
    for (const Entry& e : entries_) {
        const std::string id = lower(e.id);
        if ((!cls.empty() && (id == cls || lower(lastPart(e.id)) == cls)) ||
            (!inst.empty() && id == inst))
            return e;
    }
    // Entries without an Exec line have an empty program, which an empty name would match. Unlike
    // the passes above, this comparison is case-sensitive.
    if (!exe.empty())
        for (const Entry& e : entries_)
            if (e.program == exe) return e;
    return std::nullopt;
}

}  // namespace pennik
