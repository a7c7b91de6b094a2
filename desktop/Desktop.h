#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "desktop/DesktopWindow.h"
#include "platform/Image.h"

namespace pennik {

// What the switcher asks of the desktop it runs on: the windows to list, most recently used
// first; the facts a tile shows; and what a pick, a close or a hide does. Each desktop
// implements it the direct way its platform offers (the Mac's store over Accessibility and
// the window server's list; X11 over a client model the server's events keep).
//
// Main thread only. The reports are called on the main thread, never from inside a call made
// here. Sizes are in points; coordinates cross this seam only as the screens' frames of a list
// of one screen's windows, as Screens gives them.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // The windows of one screen only: each window is on the screen that holds the largest part
    // of its frame (ScreenOf), its frame read when the list is made.
    struct OneScreen {
        std::vector<Rect> screens;  // every screen's frame, as Screens gives them
        std::size_t index = 0;      // the screen whose windows are listed
        friend bool operator==(const OneScreen&, const OneScreen&) = default;
    };
    // What a list asks for when it opens; the preferences as they are at that moment.
    struct Request {
        bool frontAppOnly = false;    // the front application's windows only
        bool aloneWhenShown = false;  // while the desktop is shown, a pick opens its window alone
        bool allDesktops = false;     // windows of other desktops too
        bool minimized = true;        // minimised windows too
        // Only the windows of the screen the panel opens on.
        std::optional<OneScreen> screen = std::nullopt;
    };
    // Which windows a list shows: fixed when it opens, and the same at every change after.
    struct Filter {
        std::optional<std::int32_t> onlyApp;
        bool onDesktop = false;  // the desktop is shown and the pick opens alone
        bool allDesktops = false;
        bool minimized = true;
        std::optional<OneScreen> screen = std::nullopt;
        friend bool operator==(const Filter&, const Filter&) = default;
    };
    struct Listing {
        std::vector<DesktopWindow> windows;  // in recency order, filtered
        bool frontIsListed = false;          // windows.front() is the window in front
    };
    struct Opened {
        Listing listing;
        Filter filter;
        std::int32_t frontApp = 0;  // the front application's process; 0 when none
    };

    // Set once by their consumers.
    // The windows, their titles, sizes or states changed (several changes may come as one).
    std::function<void()> onChange;
    // The user or the program focused this window.
    std::function<void(std::uint32_t)> onFocus;
    // Brings the program's own settings window forward: a focus of one of its windows asks
    // for it where the desktop cannot do it alone.
    std::function<void()> showSettingsWindow;

    // Starts watching the desktop; once.
    virtual void start() = 0;

    // A list opens. What the desktop had already said is taken in first, so the answer is
    // never older than the key that opened the list; the window in front heads the recency
    // order, windows that appeared since follow it, those gone are left out.
    virtual Opened open(const Request& request) = 0;
    // The same list again after a change report.
    virtual Listing list(const Filter& filter) = 0;
    // Looks at every window again, once, after a list opened: what the desktop does not
    // report by itself is found now, and reported through onChange.
    virtual void rescan() = 0;
    // The program's own windows are looked at again (one of them appeared or went).
    virtual void rescanOwn() = 0;

    // The order in which windows became known: the count of reports so far, and the report
    // at which a window first showed (0 when it was known before any).
    virtual std::uint64_t reports() const = 0;
    virtual std::uint64_t arrival(std::uint32_t id) const = 0;

    // One window as known now; nothing when it is gone.
    virtual std::optional<DesktopWindow> window(std::uint32_t id) const = 0;
    // An application's facts for its tiles.
    virtual std::string appName(std::int32_t pid) const = 0;
    // Every name the search knows the application by, the tile's among them; where a desktop
    // knows only one, that one.
    virtual std::vector<std::string> appNames(std::int32_t pid) const { return {appName(pid)}; }
    virtual std::optional<Image> appIcon(std::int32_t pid) const = 0;
    virtual bool isHidden(std::int32_t pid) const = 0;

    // Brings the window forward (its desktop shown, un-minimised, un-hidden, focused) and
    // makes it the most recent.
    virtual void focus(const DesktopWindow& window) = 0;
    // The same request made ready to run on any thread, for a pick decided before the main
    // thread gets to it (the key tap's release); focus() of that window a moment later then
    // asks nothing more of the desktop. Empty where only focus() will do.
    virtual std::function<void()> focusAhead(const DesktopWindow&) { return {}; }
    // While the desktop is shown: brings this window back alone, the others stay put away.
    virtual void openAlone(const DesktopWindow& window) = 0;
    // Asks the window to close; a refusal is answered with the bell. It leaves the list when
    // the desktop reports it gone.
    virtual void close(const DesktopWindow& window) = 0;
    // Puts away every window of the application.
    virtual void hide(std::int32_t pid) = 0;
};

}  // namespace pennik
