#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Grid.h"
#include "core/Query.h"
#include "core/Search.h"
#include "desktop/Desktop.h"
#include "desktop/DesktopWindow.h"
#include "input/Command.h"
#include "input/KeyTap.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "switcher/Panel.h"
#include "switcher/PanelModel.h"
#include "switcher/Thumbnails.h"

namespace pennik {

// The list the user is choosing from: reacts to the tap's commands, keeps the
// list current while it is open, and at the end asks the store to bring the
// chosen window forward. Main thread only.
class Switcher {
  public:
    static constexpr double kShowDelay = 0.1;
    static constexpr double kWatchInterval = 0.15;
    static constexpr double kWatchTolerance = 0;
    static constexpr int kMissLimit = 3;

    Switcher(Platform& platform, const Prefs& prefs, AppLog& log, Desktop& desktop,
             Thumbnails& thumbnails, KeyTap& tap, Panel& panel);
    ~Switcher();
    Switcher(const Switcher&) = delete;
    Switcher& operator=(const Switcher&) = delete;

    // Wires the tap's, the desktop's and the thumbnail service's callbacks.
    void start();
    void handle(const Command& command);
    void dismiss();

    // What callers may read of the list.
    bool isOpen() const { return isOpen_; }
    const std::vector<DesktopWindow>& all() const {
        return all_;
    }  // in the desktop's recency order
    const std::vector<DesktopWindow>& shown() const { return shown_; }  // `all` filtered
    int index() const { return index_; }                                // the selection in `shown`
    // What was typed, as the layout wrote it; both readings in typed().
    const std::string& query() const { return query_.text(); }
    const Query& typed() const { return query_; }
    bool sticky() const { return sticky_; }
    bool onDesktop() const { return onDesktop_; }  // the pick opens the window alone
    std::optional<std::int32_t> onlyApp() const { return onlyApp_; }
    const Grid& grid() const { return grid_; }

  private:
    void open(bool backward, bool sameApp, bool sticky);
    void select(int i);
    // The request's screen: the one the panel opens on, when the switch asks for it.
    std::optional<Desktop::OneScreen> oneScreen(const std::vector<Screen>& screens) const;
    // A command while the list is open.
    void handleOpen(const Command& command);
    // Tells the key tap what a release would pick now (see KeyTap::setPickAhead).
    void publishPick();
    void show();
    void closeWindow(int i);
    void filter(std::optional<std::uint32_t> keeping);
    void commit(int i);
    void desktopChanged();
    // The open list laid out again for its screen as it is now.
    void screensChanged();
    void pickScreen();  // the screen with the focus, else the first
    void watchForMissedRelease();
    void layoutGrid();
    void updateModel();  // the panel's model for the list as it is now
    void draw();
    int position(std::uint32_t id) const;
    // The key sequences of the window at `at` in `all_` and of all its application's names,
    // computed once per opening and again only when the texts changed.
    const Search::Keys& titleKeys(std::size_t at);
    const Search::Keys& appKeys(std::size_t at);
    // Whether the names of the application of the window at `at` match the query: looked
    // through once per application and letter, not once per window.
    bool appMatches(std::size_t at);

    struct AppKeys {
        std::vector<std::string> names;
        Search::Keys keys;
        bool ready = false;
        std::uint64_t round = 0;  // the names round that last asked for the names
        std::uint64_t pass = 0;   // the filter pass that last matched them
        bool matches = false;     // against the query of that pass
    };
    // One per window of `all_`, in the same order.
    struct TitleKeys {
        Search::Keys keys;
        bool ready = false;
        AppKeys* app = nullptr;  // into appKeys_, whose entries stay where they are
    };
    std::vector<TitleKeys> titleKeys_;
    std::unordered_map<std::int32_t, AppKeys> appKeys_;
    // Names are asked for once per opening and again after each change report, never per
    // letter: an application's names change only with its windows.
    std::uint64_t namesRound_ = 0;
    std::uint64_t pass_ = 0;         // filter passes
    std::uint64_t seenReports_ = 0;  // the desktop's reports when the list last looked

    std::vector<DesktopWindow> all_;
    std::vector<DesktopWindow> shown_;
    std::vector<DesktopWindow> spare_;  // the room the next filter pass builds shown_ in
    bool shownFromAll_ = false;         // shown_ holds copies of all_'s windows as they are now
    int index_ = 0;
    Query query_;
    bool hasSearched_ = false;
    bool isOpen_ = false;
    bool sticky_ = false;
    bool onDesktop_ = false;
    std::optional<std::int32_t> onlyApp_;
    Desktop::Filter filter_;  // the opening's, for every change after
    Grid grid_;
    std::vector<std::uint32_t> tiles_;  // the ids of the drawn tiles, in order
    std::uint64_t opens_ = 0;           // lists opened, to know a list again later
    PanelModel model_;                  // the last drawn, updated by the next draw
    std::uint64_t imagesSeen_ = 0;      // the thumbnail cache's version at that draw
    TaskHandle showWork_;
    TaskHandle guardTimer_;
    TaskHandle outside_;  // the global mouse-down monitor while the panel is shown
    int misses_ = 0;
    std::optional<Screen> screen_;
    // The tap's count of opened lists when this one opened: its flag is
    // cleared only for this list, never for a newer one still on its way.
    std::uint64_t opening_ = 0;

    Platform& platform_;
    const Prefs& prefs_;
    AppLog& log_;
    Desktop& desktop_;
    Thumbnails& thumbnails_;
    KeyTap& tap_;
    Panel& panel_;
    Lifetime lifetime_;  // last: guarded callbacks see the switcher gone first
};

}  // namespace pennik
