#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Desktop.h"
#include "desktop/ImageCache.h"
#include "platform/Lifetime.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/wayland/WaylandAppFacts.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandScreens.h"
#include "platform/wayland/WaylandToplevels.h"

namespace pennik {

// The desktop on a Wayland compositor, over the toplevels foreign-toplevel management
// reports (see WaylandToplevels).
//
// What the protocol cannot tell is absent: there are no other workspaces and no shown
// desktop to it, so every window is on the current desktop and a pick never opens alone.
// A window's size is not told either (0 × 0: the tile takes its usual shape). The program's
// own windows (by their app id) are not listed.
//
// A focus un-minimises the window first when it is minimised, activates it on the seat and
// flushes; the window is the most recent at once, before the compositor says so. A close
// asks the client to close (refused, with the bell, only when the window is gone already);
// a hide minimises each of the application's windows (a compositor without minimising
// leaves them be). Nothing is left to look at again: the events tell everything.
class WaylandDesktop : public Desktop {
  public:
    struct Parts {
        WaylandConnection& connection;
        WaylandToplevels&
            toplevels;  // kept by the events; its changes are this desktop's to report
        Sound& sound;
        DesktopEntries& entries;
        ImageCache& images;
        Log& log;
        std::string logSubsystem;
        // The app ids of this program's own windows.
        std::vector<std::string> selfAppIds;
        double pixelRatio = 1;  // the sharpest output's: icons are read at its size
        // Where the outputs are, for the lists of one screen's windows; without them such a
        // list shows every window.
        const WaylandScreens* screens = nullptr;
        IconTheme theme = IconTheme();
    };
    explicit WaylandDesktop(Parts parts);
    ~WaylandDesktop() override;

    void start() override;
    Opened open(const Request& request) override;
    Listing list(const Filter& filter) override;
    void rescan() override {}     // the events tell
    void rescanOwn() override {}  // the events tell
    std::uint64_t reports() const override { return toplevels_.batches(); }
    std::uint64_t arrival(std::uint32_t id) const override;
    std::optional<DesktopWindow> window(std::uint32_t id) const override;
    std::string appName(std::int32_t pid) const override;
    std::vector<std::string> appNames(std::int32_t pid) const override;
    std::optional<Image> appIcon(std::int32_t pid) const override;
    bool isHidden(std::int32_t) const override { return false; }
    void focus(const DesktopWindow& window) override;
    std::function<void()> focusAhead(const DesktopWindow& window) override;
    void openAlone(const DesktopWindow& window) override { focus(window); }
    void close(const DesktopWindow& window) override;
    void hide(std::int32_t pid) override;

    const WaylandToplevels& toplevels() const { return toplevels_; }
    // The window in front, when it is one the list shows; 0 otherwise.
    std::uint32_t front() const;

  private:
    // A focus sent ahead from another thread: the id it was for, 0 once focus() took it.
    struct Ahead {
        std::atomic<std::uint32_t> sent{0};
    };
    void changed(const WaylandToplevels::Changes& changes);
    void report(std::uint32_t focused);
    bool own(const WaylandToplevels::Toplevel& t) const;
    bool listed(const WaylandToplevels::Toplevel& t, const Filter& filter) const;
    DesktopWindow describe(const WaylandToplevels::Toplevel& t) const;
    void logLine(LogLevel level, std::string_view format, std::span<const LogArg> args);

    Parts parts_;
    WaylandConnection& connection_;
    WaylandToplevels& toplevels_;
    mutable WaylandAppFacts facts_;
    std::shared_ptr<Ahead> ahead_ = std::make_shared<Ahead>();
    bool changePosted_ = false;
    std::uint32_t lastFocus_ = 0;
    Lifetime lifetime_;
};

}  // namespace pennik
