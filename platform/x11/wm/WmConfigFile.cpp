/*
 * Reads, edits and restores configuration files so that a change can be undone later. An edit
 * loads the user's file or its fallback, lets a callback alter the text, makes a backup if the
 * file existed, writes the result and appends a record to the WmUndo. Reverting works from that
 * record: an untouched file is restored whole or removed, and one changed since has just the
 * recorded edits taken out. Writes replace a file by rename, so a reader sees the old text or the
 * new, not half of one.
 */
#include "platform/x11/wm/WmConfigFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace pennik {

namespace {

constexpr std::size_t kMaxBytes = 4 << 20;

std::string hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

std::optional<std::string> WmConfigFile::read(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the check for a regular
    // file then turns it away.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxBytes) {
        close(fd);
        return std::nullopt;
    }
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kMaxBytes) break;
    }
    close(fd);
    return text;
}

bool WmConfigFile::exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string WmConfigFile::firstExisting(const std::vector<std::string>& paths) {
    for (const auto& p : paths)
        if (!p.empty() && exists(p)) return p;
    return {};
}

bool WmConfigFile::makeFolders(const std::string& folder, mode_t mode) {
    if (folder.empty()) return false;
    struct stat st {};
    // Something that exists but is not a folder, such as a plain file of that name, ends the
    // attempt with false.
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Parents come first: for "/a/b/c" with just "/a" present, the call recurses to make "/a/b"
    // and then makes "c". The test for slash > 0 stops it from recursing into an empty path for
    // the root.
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash), mode))
        return false;
    // EEXIST counts as success because another process may have made the folder since the check
    // above.
    return mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

bool WmConfigFile::write(const std::string& path, const std::string& text, mode_t mode,
                         std::string* why, bool forceMode) {
    // Through a symlink (dotfile managers keep them) to its target, so the link stays.
    std::string target = path;
    std::vector<char> resolved(4096);
    // realpath fails for a file that does not exist yet, and the path is then used as given.
    if (realpath(path.c_str(), resolved.data())) target = resolved.data();
    struct stat st {};
    // An existing file keeps its own permissions, so the mode passed in matters just for a new
    // file or with forceMode.
    if (!forceMode && stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // The temporary file sits in the target's own folder because rename does not work across file
    // systems.
    std::string tmpl = folderOf(target) + "/.pennik-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return fail(why, "cannot write in " + folderOf(target) + ": " + strerror(errno));
    // mkstemp creates the file for its owner alone; fchmod sets the wanted mode without the umask
    // taking bits away.
    bool ok = fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data goes to disk before the rename, or a crash could leave the new name on an empty or
    // partial file.
    ok = ok && fsync(fd) == 0;
    // close stands on the left of the && so that the descriptor is released even after an earlier
    // step failed.
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) {
        // Copied before unlink, which may overwrite errno.
        const std::string err = strerror(errno);
        unlink(tmpl.c_str());
        return fail(why, "cannot write " + target + ": " + err);
    }
    // The rename itself lasts once the folder is on disk too.
    if (const int dir = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// The value is stored in undo records. A change to this function would make revert take files with
// an older record for edited ones, even if nobody touched them.
std::uint64_t WmConfigFile::hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::vector<WmEdit> WmConfigFile::replace(
    std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
    const std::function<std::string(const std::string& before)>& after) {
    std::vector<WmEdit> edits;
    // The replacements are computed first, from the unchanged text, so edits[i] belongs to
    // ranges[i].
    for (const auto& [at, size] : ranges) {
        std::string before = text.substr(at, size);
        std::string made = after(before);
        edits.push_back({std::move(before), std::move(made)});
    }
    // Going from last to first keeps the earlier offsets valid, provided the ranges ascend and do
    // not overlap. With ranges at 10 and 30, longer text put in at 10 first would move what was at
    // 30.
    for (std::size_t i = ranges.size(); i-- > 0;)
        text.replace(ranges[i].first, ranges[i].second, edits[i].after);
    return edits;
}

WmEdit WmConfigFile::commentLine(std::string_view line, std::string_view comment) {
    return {std::string(line),
            std::string(comment) + " " + std::string(kMark) + " " + std::string(line)};
}

// Sets changed only once the new text is in place and the undo record is complete. An edit that
// finds nothing to do returns ok with no backup, no write and no record.
WmEntry::Done WmConfigFile::edit(const std::string& path, const std::string& fallback,
                                 const std::function<std::vector<WmEdit>(std::string&)>& edit,
                                 WmUndo& undo, bool* changed) {
    *changed = false;
    const bool existed = exists(path);
    const std::string source = existed ? path : fallback;
    // No system copy: the window manager's built-in defaults, and a new file starts empty.
    auto original = source.empty() ? std::optional<std::string>(std::string()) : read(source);
    if (!original) return {false, "cannot read " + source};
    std::string text = *original;
    const std::vector<WmEdit> edits = edit(text);
    if (edits.empty()) return {true, {}};

    std::string why;
    std::string backup;
    mode_t mode = 0644;
    if (existed) {
        backup = path + std::string(kBackupSuffix);
        // An older backup of ours is the user's older state: keep it, number this one.
        for (int n = 2; exists(backup) && n < 100; ++n)
            backup = path + std::string(kBackupSuffix) + "-" + std::to_string(n);
        if (!write(backup, *original, mode, &why)) return {false, why};
        // The backup has the file's mode: a restore by rename is the file as it was.
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) chmod(backup.c_str(), st.st_mode & 07777);
    } else {
        struct stat st {};
        // A new file takes the permissions of the copy it came from, or 0644 where there is none.
        if (!fallback.empty() && stat(fallback.c_str(), &st) == 0) mode = st.st_mode & 0777;
        if (!makeFolders(folderOf(path))) return {false, "cannot make " + folderOf(path)};
    }
    if (!write(path, text, mode, &why)) {
        // The file was not replaced, so its backup has no use, and left behind it would push the
        // next one to a higher number.
        if (!backup.empty()) unlink(backup.c_str());
        return {false, why};
    }
    // The order matters to the readers of this record: "file" opens a new group in revert, and
    // created expects its flag in the very next item.
    undo.items.emplace_back("file", path);
    undo.items.emplace_back("created", existed ? "0" : "1");
    undo.items.emplace_back("backup", backup);
    undo.items.emplace_back("written", hex(hash(text)));
    for (const WmEdit& e : edits) {
        // Each "before" must come directly ahead of its "after", since revert starts an edit at
        // the first and completes it with the second.
        undo.items.emplace_back("before", e.before);
        undo.items.emplace_back("after", e.after);
    }
    *changed = true;
    if (existed) return {true, path + " (backup: " + backup + ")"};
    return {true, path + (fallback.empty() ? " (new)" : " (new, from " + fallback + ")")};
}

bool WmConfigFile::created(const WmUndo& undo, const std::string& path) {
    for (std::size_t i = 0; i + 1 < undo.items.size(); ++i)
        if (undo.items[i].first == "file" && undo.items[i].second == path)
            return undo.items[i + 1].first == "created" && undo.items[i + 1].second == "1";
    return false;
}

// Rebuilds the files from the flat item list, then handles them in recorded order. The first
// failure ends the run, with the files ahead of it already given back.
WmEntry::Done WmConfigFile::revert(const WmUndo& undo) {
    struct File {
        std::string path, backup, written;
        bool created = false;
        std::vector<WmEdit> edits;
    };
    std::vector<File> files;
    for (const auto& [key, value] : undo.items) {
        if (key == "file") {
            files.emplace_back();
            files.back().path = value;
        } else if (files.empty()) {
            continue;  // the entry's own items
        } else if (key == "created") {
            files.back().created = value == "1";
        } else if (key == "backup") {
            files.back().backup = value;
        } else if (key == "written") {
            files.back().written = value;
        } else if (key == "before") {
            files.back().edits.push_back({value, {}});
        } else if (key == "after" && !files.back().edits.empty()) {
            files.back().edits.back().after = value;
        }
    }
    std::string what;
    for (const File& f : files) {
        auto now = read(f.path);
        if (!now) {
            // Gone since: the user removed it, and with it our edit.
            if (!f.backup.empty()) what += f.path + " is gone; its backup stays at " + f.backup;
            continue;
        }
        // An equal hash means the text is still what edit wrote, so the whole file can go back
        // without losing later changes.
        if (hex(hash(*now)) == f.written) {
            if (f.created) {
                if (unlink(f.path.c_str()) != 0) return {false, "cannot remove " + f.path};
                what += (what.empty() ? "" : "; ") + f.path + " removed (it was ours)";
            } else {
                // The rename uses up the backup: afterwards it is the file itself.
                if (std::rename(f.backup.c_str(), f.path.c_str()) != 0)
                    return {false, "cannot restore " + f.path + " from " + f.backup};
                what += (what.empty() ? "" : "; ") + f.path + " restored";
            }
            continue;
        }
        // Edited since: take out just our edits, each where it is now.
        std::string text = *now;
        for (const WmEdit& e : f.edits) {
            // An empty "after" leaves nothing to look for; find would match it at 0 and the old
            // text would land at the top of the file. An edit whose text is no longer there is
            // passed over.
            const auto at = e.after.empty() ? std::string::npos : text.find(e.after);
            if (at != std::string::npos) text.replace(at, e.after.size(), e.before);
        }
        std::string why;
        if (!write(f.path, text, 0644, &why)) return {false, why};
        what += (what.empty() ? "" : "; ") + f.path + " given back (your later changes kept)";
    }
    return {true, what};
}

// Returns once the clock shows a later whole second than the file's last status change: for a
// change at 100.9 s, that is from 101.0 s on. It gives up after 30 waits of 50 ms, about 1.5 s,
// and a missing file means no wait.
void WmConfigFile::waitPastLastChange(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    for (int i = 0; i < 30; ++i) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec > st.st_ctim.tv_sec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool WmConfigFile::signal(int pid, int sig, std::string_view comm) {
    // kill gives 0 and negative numbers a wider meaning, such as a whole process group, and 1 is
    // the init process.
    if (pid <= 1) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    // The number may have passed to another process since it was noted, so the name has to match.
    // Linux cuts comm to 15 characters, and the caller must pass it in that form.
    if (name != comm) return false;
    return ::kill(pid, sig) == 0;
}

}  // namespace pennik
