#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// One change of ours to a configuration text: `after` replaced `before` and carries a
// mark of ours, so that it can be found and undone on its own in a file the user edited
// since (an insertion has an empty `before`).
struct WmEdit {
    std::string before;
    std::string after;
};

// The file side of the entries configured by files: reading what the window manager
// reads, editing the user's copy with a backup beside it, and giving exactly that back.
class WmConfigFile {
  public:
    // What a commented-out binding of ours starts with, in the file's own comment syntax.
    static constexpr std::string_view kMark = "(freed for Pennik)";
    static constexpr std::string_view kBackupSuffix = ".pennik-backup";

    static std::optional<std::string> read(const std::string& path);
    static bool exists(const std::string& path);
    // The first of `paths` that exists; empty when none does.
    static std::string firstExisting(const std::vector<std::string>& paths);
    // Atomically: a temporary file beside `path`, fsync, rename. An existing file keeps
    // its mode unless `forceMode`; a new one gets `mode`.
    static bool write(const std::string& path, const std::string& text, mode_t mode,
                      std::string* why = nullptr, bool forceMode = false);
    static bool makeFolders(const std::string& folder, mode_t mode = 0755);
    // Stable across runs and builds (FNV-1a), for "unchanged since our edit".
    static std::uint64_t hash(std::string_view text);

    // Edits the user's `path` (made from `fallback`, the system's copy the window manager
    // reads when the user has none) with `edit`, which changes the text and returns its
    // edits. Keeps a backup of an existing file beside it and records the change in
    // `undo`. No edits: nothing is written and `*changed` is false.
    static WmEntry::Done edit(const std::string& path, const std::string& fallback,
                              const std::function<std::vector<WmEdit>(std::string&)>& edit,
                              WmUndo& undo, bool* changed);
    // Gives back every file edit() recorded in `undo`: the backup (or the file's absence)
    // when the file is as we left it, otherwise just our edits, leaving the user's own.
    static WmEntry::Done revert(const WmUndo& undo);
    // Whether `undo` recorded a newly made copy of the system's file.
    static bool created(const WmUndo& undo, const std::string& path);

    // Replaces each of `ranges` (offset and length, in order, apart) with what `after`
    // makes of it; the edits made. Everything is read before anything is written: the
    // text moves under a replacement.
    static std::vector<WmEdit> replace(
        std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
        const std::function<std::string(const std::string& before)>& after);
    // A line commented out with `comment` ("#"), as our edit writes it, and the edit.
    static WmEdit commentLine(std::string_view line, std::string_view comment);

    // For a window manager that re-reads a file only when its change time (ctime), in
    // whole seconds, moved on: returns once a write now would land in a later second
    // than the file's last change (at most about a second).
    static void waitPastLastChange(const std::string& path);

    // Sends `sig` to the window manager's process, if it is the program named `comm`.
    static bool signal(int pid, int sig, std::string_view comm);
};

}  // namespace pennik
