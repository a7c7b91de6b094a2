#include "platform/linux/FileDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Nesting deeper than this is refused before the document is built: the
// conversion below recurses once per level.
class DepthCheck : public nlohmann::json_sax<Json> {
  public:
    explicit DepthCheck(int bound) : bound_(bound) {}
    bool tooDeep() const { return tooDeep_; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool enter() {
        if (++depth_ <= bound_) return true;
        tooDeep_ = true;
        return false;
    }
    bool leave() {
        --depth_;
        return true;
    }
    int bound_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

// Reads the whole file when it is a regular one of at most `bound` bytes.
// Opened without waiting (a FIFO in its place must not hang the start) and
// checked on the open descriptor, so what is read is what was checked.
enum class ReadResult { ok, missing, unopenable, notRegular, tooLarge };
ReadResult readBounded(const std::string& path, std::size_t bound, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::unopenable;
    struct stat st;
    ReadResult result = ReadResult::ok;
    if (fstat(fd, &st) != 0)
        result = ReadResult::unopenable;
    else if (!S_ISREG(st.st_mode))
        result = ReadResult::notRegular;
    else if (static_cast<std::uint64_t>(st.st_size) > bound)
        result = ReadResult::tooLarge;
    // The size can change after fstat: read one byte past the bound at most.
    char buf[16384];
    while (result == ReadResult::ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = ReadResult::unopenable;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > bound) result = ReadResult::tooLarge;
    }
    ::close(fd);
    if (result != ReadResult::ok) out.clear();
    return result;
}

// Where a write lands: through a symlink (dotfile managers keep the file
// elsewhere and link it here) to its target when that is a regular file or
// not there yet; the path itself otherwise.
std::string writeTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string target = real;
        std::free(real);
        return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? target : path;
    }
    if (errno != ENOENT) return path;
    // A dangling link: its target, read relative to the link's folder, when
    // that folder exists.
    std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(n));
    if (link[0] != '/') link = path.substr(0, path.rfind('/') + 1) + link;
    const std::string folder = link.substr(0, link.rfind('/'));
    return ::stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? link
                                                                                          : path;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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
    DepthCheck depth(kMaxDepth);
    if (!Json::sax_parse(text, &depth)) return std::nullopt;
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    Value v = fromJson(j);
    if (auto d = v.asDictionary()) return *d;
    return std::nullopt;
}

void FileDefaults::load() {
    std::string text;
    std::string problem;
    switch (readBounded(path_, kMaxBytes, text)) {
        case ReadResult::missing:
            return;  // no file yet: the defaults
        case ReadResult::unopenable:
            log(LogLevel::error, "the settings file " + path_ + " cannot be opened");
            return;
        case ReadResult::notRegular:
            problem = "is not a regular file";
            break;
        case ReadResult::tooLarge:
            problem = "is larger than " + std::to_string(kMaxBytes / 1024) + " KB";
            break;
        case ReadResult::ok:
            if (auto values = decode(text)) {
                values_ = std::move(*values);
                return;
            }
            problem = "is not a settings object";
            break;
    }
    log(LogLevel::error, "the settings file " + path_ + " " + problem +
                             ": the defaults are used, and the file is kept aside before the "
                             "next write");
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
    // Resolved afresh each time: the link may have been changed meanwhile.
    const std::string target = writeTarget(path_);
    const std::string targetFolder = folderOf(target);
    if (backupPending_) {
        // Never over an earlier copy. What is kept is what was refused: the
        // target of a link to a regular file, else the link itself.
        std::string aside = target + ".bad-" + std::to_string(std::time(nullptr));
        struct stat st;
        for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n)
            aside = target + ".bad-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
        if (std::rename(target.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            log(LogLevel::error, "the unreadable settings file " + target +
                                     " cannot be kept aside: the change is not written");
            return false;
        }
        log(LogLevel::defaultLevel, "the unreadable settings file was kept as " + aside);
        backupPending_ = false;
    }
    // The file's own mode is kept (a user may have opened it to a group);
    // a new file is the user's alone, as mkstemp makes it.
    struct stat before;
    const bool existed = ::stat(target.c_str(), &before) == 0 && S_ISREG(before.st_mode);
    const std::string text = encode(values_);
    // Beside the target, so that the rename stays within one file system.
    std::string tmpl = target + ".tmp-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        log(LogLevel::error, "the settings file " + target + " cannot be written");
        return false;
    }
    std::size_t done = 0;
    bool ok = !existed || fchmod(fd, before.st_mode & 07777) == 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(tmpl.c_str());
        log(LogLevel::error, "the settings file " + target + " cannot be written");
        return false;
    }
    // The rename itself lasts once the folder is on disk too.
    if (int dir = open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace pennik
