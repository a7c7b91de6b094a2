#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Actions.h"
#include "platform/x11/X11DesktopEntries.h"
#include "platform/x11/X11IconTheme.h"
#include "platform/x11/X11Watcher.h"

namespace pennik {

class X11RunningApplication;

// Running applications are the processes that own managed windows (real
// ones by _NET_WM_PID, synthetic ones by client leader or class), plus this
// program itself. Launch and terminate follow a process's first and last
// window; activation follows the active window's owner; the active space is
// the current desktop. Hiding minimises all of a process's windows and
// remembers which; unhiding restores those. Names come from the matching
// .desktop entry (Name[ko], then Name), else WM_CLASS; icons from that
// entry's icon in the theme (the application's own, as on the Mac), else a
// window's _NET_WM_ICON.
class X11Workspace : public Workspace {
  public:
    X11Workspace(X11Watcher& watcher, X11Clients& clients, X11Actions& actions, Dispatch& dispatch,
                 X11DesktopEntries& entries, Log& log, std::int32_t selfPid);
    ~X11Workspace() override;

    std::vector<RunningApp> runningApplications() override;
    RunningApp frontmostApplication() override;
    RunningApp runningApplication(std::int32_t pid) override;
    void addObserver(const std::string& name,
                     std::function<void(const WorkspaceNotification&)> handler) override;
    bool openURL(const std::string& url) override;

    // This program's own activation policy (the application object's).
    std::function<ActivationPolicy()> selfPolicy;
    // Told when a process is hidden or shown (main thread).
    std::function<void(std::int32_t pid, bool hidden)> onHiddenChanged;

    // For the running-application handles (any thread).
    bool isHidden(std::int32_t pid) const;
    bool hide(std::int32_t pid);
    bool unhide(std::int32_t pid);
    bool activate(std::int32_t pid);
    ActivationPolicy policy(std::int32_t pid) const;
    struct Facts {
        std::optional<std::string> name, bundleId, executable;
        std::optional<Image> icon;
    };
    Facts facts(std::int32_t pid);

  private:
    RunningApp handle(std::int32_t pid);
    void offMain(std::function<void()> work);
    void notify(const std::string& name, std::int32_t pid);
    void refreshSnapshot();

    X11Watcher& watcher_;
    X11Clients& clients_;
    X11Actions& actions_;
    Dispatch& dispatch_;
    X11DesktopEntries& entries_;
    X11IconTheme icons_;
    Log& log_;
    const std::int32_t self_;

    std::map<std::string, std::vector<std::function<void(const WorkspaceNotification&)>>>
        observers_;  // main thread

    std::mutex turns_;          // one hide or unhide job at a time
    mutable std::mutex mutex_;  // guards what follows
    std::map<std::int32_t, std::shared_ptr<X11RunningApplication>> apps_;
    std::set<std::int32_t> hiddenFlag_;                         // hidden, as isHidden() answers
    std::map<std::int32_t, std::vector<xcb_window_t>> hidden_;  // windows put away by hide
    std::set<std::int32_t> regular_;  // processes with a window the user switches to
    std::set<std::int32_t> running_;
    std::int32_t front_ = 0;
    std::map<std::int32_t, Facts> facts_;
    Lifetime lifetime_;
};

}  // namespace pennik
