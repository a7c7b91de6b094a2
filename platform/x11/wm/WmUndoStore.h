#pragma once

#include <optional>
#include <string>

#include "platform/x11/wm/WmEntry.h"

namespace pennik {

// The one change of ours to a window manager's bindings that is in place, kept in a
// small private file so that a give back after a restart undoes exactly that change.
// Written atomically (a temporary file beside it, fsync, rename), mode 0600: it names
// files and settings of the user's. Not thread-safe: its owner serialises the calls.
class WmUndoStore {
  public:
    explicit WmUndoStore(std::string path) : path_(std::move(path)) {}

    // Nothing when no change is kept (or the file is not ours: it is then left alone).
    std::optional<WmUndo> load() const;
    bool save(const WmUndo& undo, std::string* why = nullptr) const;
    bool clear() const;
    const std::string& path() const { return path_; }

    // The file's text, and back: the format on its own, for tests.
    static std::string encode(const WmUndo& undo);
    static std::optional<WmUndo> decode(const std::string& text);

  private:
    std::string path_;
};

}  // namespace pennik
