#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WindowManagerKeys.h"
#include "platform/x11/wm/WmEntry.h"
#include "platform/x11/wm/WmUndoStore.h"

namespace pennik {

// The running window manager's bindings of the chords, through the entry of the table
// that recognises it. The window manager is found afresh on every call (it may have
// been replaced), on a short connection of its own: the calls come from background
// jobs, one at a time under a lock, and never touch the program's connections.
//
// The change free() makes is kept in the undo store until giveBack() undoes it: one
// change at a time, and given back only under the window manager that made it.
class X11WindowManagerKeys final : public WindowManagerKeys {
  public:
    struct Options {
        std::string display;     // empty: $DISPLAY
        std::string home;        // empty: $HOME
        std::string configHome;  // empty: $XDG_CONFIG_HOME, or $HOME/.config
        std::string undoPath;    // where the change is kept
        // Runs the window manager's tools; empty: WmCommand with its bound.
        std::function<WmTools::Ran(const std::vector<std::string>&)> run;
    };
    // `table` empty: wmTable().
    explicit X11WindowManagerKeys(Options options,
                                  std::vector<std::unique_ptr<WmEntry>> table = {});

    WindowManagerChords read(std::uint64_t holdFlag,
                             const std::vector<std::int64_t>& keys) override;
    Outcome free(std::uint64_t holdFlag, const std::vector<std::int64_t>& keys) override;
    Outcome giveBack() override;

    // The running window manager as the server names it (_NET_WM_NAME of the
    // _NET_SUPPORTING_WM_CHECK window) and its process; empty name when none says so.
    struct Running {
        std::string name;
        int pid = 0;
    };
    Running running();
    const WmTools& tools() const { return tools_; }

  private:
    WmEntry* find(Running& running);

    std::mutex mu_;  // one call at a time: entries and files are not shared
    std::vector<std::unique_ptr<WmEntry>> table_;
    WmTools tools_;
    WmUndoStore undo_;
};

}  // namespace pennik
