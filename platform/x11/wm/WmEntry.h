#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/x11/wm/WmChords.h"
#include "platform/x11/wm/WmTools.h"

namespace pennik {

// What one change of ours was, enough to give it back exactly: the entry writes the
// pairs (a backup file's path, a setting's old value) and reads them back; the caller
// keeps them across restarts.
struct WmUndo {
    std::string windowManager;  // the entry's name() that made it
    std::vector<std::pair<std::string, std::string>> items;
    std::string what;  // for the user and the log: what was changed
};

// One window manager of the table: how to recognise it, what its default configuration
// binds, and how to read, free and give back its bindings of the chords its own way.
class WmEntry {
  public:
    struct Done {
        bool ok = false;
        std::string what;  // what was changed, or why nothing was
    };
    virtual ~WmEntry() = default;
    // As the user knows it ("Openbox").
    virtual std::string_view name() const = 0;
    // By the _NET_WM_NAME of the _NET_SUPPORTING_WM_CHECK window.
    virtual bool recognises(std::string_view netWmName) const = 0;
    // What its configuration as Debian ships it binds of `chords` (for the README's table
    // and the tests).
    virtual std::vector<std::string> boundByDefault(const WmChords& chords) const = 0;
    // What its current configuration binds of `chords`.
    virtual std::vector<std::string> bound(const WmChords& chords, WmTools& tools) = 0;
    // False for an entry that can only read: its free() says how to do it by hand.
    virtual bool canFree() const { return true; }
    // Unbinds `chords` its own way (with a backup of any file it rewrites), makes the
    // window manager reload, and records in `undo` how to give exactly that back.
    virtual Done free(const WmChords& chords, WmTools& tools, WmUndo& undo) = 0;
    virtual Done giveBack(const WmUndo& undo, WmTools& tools) = 0;
};

}  // namespace pennik
