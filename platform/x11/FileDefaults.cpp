/*
 * Keeps a settings dictionary in memory and mirrors it to a JSON file in the user's configuration
 * folder. The constructor reads the file once; after that lookups are answered from memory, and a
 * change made through set rewrites the whole file under the same mutex. Content that cannot be
 * read as an object leaves the dictionary empty and marks the file to be moved aside before it is
 * replaced. A failed write is logged and leaves the new values in memory.
 */
#include "platform/x11/FileDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pennik {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSubsystem = "app.pennik.Pennik";
constexpr const char* kCategory = "settings";

Json toJson(const Value& v) {
    if (auto b = v.asBool()) return *b;
    // Integers stay integers and reals stay reals: 1 and 1.0 read back as written.
    if (auto i = v.asInteger(); i && v == Value(*i)) return *i;
    if (auto d = v.asDouble()) return *d;
    if (auto s = v.asString()) return *s;
    if (auto a = v.asArray()) {
        Json out = Json::array();
        for (auto& e : *a) out.push_back(toJson(e));
        return out;
    }
    if (auto d = v.asDictionary()) {
        Json out = Json::object();
        for (auto& [k, e] : *d) out[k] = toJson(e);
        return out;
    }
    return nullptr;
}

Value fromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::boolean:
            return Value(j.get<bool>());
        case Json::value_t::number_integer:
            return Value(j.get<std::int64_t>());
        // The parser hands over a non-negative whole number as unsigned, so an ordinary 5 arrives
        // here and becomes a signed integer. One past the signed range, such as
        // 9223372036854775808, cannot be held that way and becomes a double, which may lose its
        // last digits.
        case Json::value_t::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX))
                return Value(static_cast<std::int64_t>(u));
            return Value(static_cast<double>(u));
        }
        case Json::value_t::number_float:
            return Value(j.get<double>());
        case Json::value_t::string:
            return Value(j.get<std::string>());
        case Json::value_t::array: {
            Value::Array a;
            for (auto& e : j) a.push_back(fromJson(e));
            return Value(std::move(a));
        }
        case Json::value_t::object: {
            Value::Dictionary d;
            for (auto& [k, e] : j.items()) d.emplace_back(k, fromJson(e));
            return Value(std::move(d));
        }
        default:
            return Value();
    }
}

// Tries mkdir on one prefix after another: /home/a/.config is /home, then /home/a, then
// /home/a/.config. A prefix that already exists is passed over, and another error ends the walk.
// Empty parts from doubled slashes are skipped; folders made here are open to the user alone.
bool makeFolders(const std::string& folder) {
    std::string partial;
    std::stringstream parts(folder);
    std::string part;
    if (!folder.empty() && folder[0] == '/') partial = "";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string FileDefaults::defaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative path in either variable is ignored, as it would depend on the working directory.
    // HOME gives way to the password database when unset or relative.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/pennik";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    return h + "/.config/pennik";
}

FileDefaults::FileDefaults(Log& log, std::string folder)
    : log_(log), folder_(folder.empty() ? defaultFolder() : std::move(folder)) {
    path_ = folder_ + "/defaults.json";
    load();
}

void FileDefaults::log(LogLevel level, const std::string& text) {
    const std::array<LogArg, 1> args{text};
    log_.write(kSubsystem, kCategory, level, "%{public}s", args);
}

std::string FileDefaults::encode(const Value::Dictionary& values) {
    Json out = Json::object();
    for (auto& [k, v] : values) out[k] = toJson(v);
    // A text that is not UTF-8 is written with replacement characters rather
    // than not at all.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<Value::Dictionary> FileDefaults::decode(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Value v = fromJson(j);
    if (auto d = v.asDictionary()) return *d;
    return std::nullopt;
}

void FileDefaults::load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno != ENOENT)
            log(LogLevel::error, "the settings file " + path_ + " cannot be opened");
        return;  // no file yet: the defaults
    }
    std::stringstream text;
    text << in.rdbuf();
    if (auto values = decode(text.str())) {
        values_ = std::move(*values);
        return;
    }
    log(LogLevel::error, "the settings file " + path_ +
                             " is not a settings object: the defaults are used, and the file is "
                             "kept aside before the next write");
    backupPending_ = true;
}

std::optional<Value> FileDefaults::object(const std::string& key) {
    std::lock_guard lock(mu_);
    for (auto& [k, v] : values_)
        if (k == key) return v;
    return std::nullopt;
}

void FileDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mu_);
    bool found = false;
    for (auto it = values_.begin(); it != values_.end(); ++it)
        if (it->first == key) {
            found = true;
            if (value.isNull())
                values_.erase(it);  // setting nothing removes the key
            else
                it->second = std::move(value);
            // Leaving the loop here is needed after an erase, which invalidates the iterator.
            break;
        }
    if (!found && !value.isNull()) values_.emplace_back(key, std::move(value));
    save();
}

bool FileDefaults::save() {
    if (!makeFolders(folder_)) {
        log(LogLevel::error, "the settings folder " + folder_ + " cannot be made");
        return false;
    }
    if (backupPending_) {
        // Never over an earlier copy.
        std::string aside = path_ + ".bad-" + std::to_string(std::time(nullptr));
        struct stat st;
        for (int n = 2; ::stat(aside.c_str(), &st) == 0; ++n)
            aside = path_ + ".bad-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
        // A file that has meanwhile vanished needs no copy. Another failure stops the save with
        // the flag still set, so the next change tries again before anything is overwritten.
        if (std::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            log(LogLevel::error, "the unreadable settings file " + path_ +
                                     " cannot be kept aside: the change is not written");
            return false;
        }
        log(LogLevel::defaultLevel, "the unreadable settings file was kept as " + aside);
        backupPending_ = false;
    }
    const std::string text = encode(values_);
    // The new text goes to a temporary file in the same folder, so the rename below stays on one
    // file system and swaps the file in one step: a reader sees the old settings or the new ones,
    // not half of them.
    std::string tmpl = path_ + ".tmp-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        log(LogLevel::error, "the settings file " + path_ + " cannot be written");
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        // A write may take fewer bytes than offered, so the next one continues at done. A signal
        // before anything was written is retried; zero bytes count as failure.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The content has to be on disk before the rename, or a power loss could leave the new name
    // pointing at an empty file.
    ok = ok && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(tmpl.c_str(), path_.c_str()) == 0;
    if (!ok) {
        unlink(tmpl.c_str());
        log(LogLevel::error, "the settings file " + path_ + " cannot be written");
        return false;
    }
    // The rename itself lasts once the folder is on disk too.
    if (int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace pennik
