#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/MenuItem.h"

namespace pennik {

// The program's item in the menu bar (the system tray), as the application
// delegate sees it. The toolkit side draws the mark; the delegate says what
// goes beside it. Main thread only.
class StatusItem {
  public:
    struct State {
        bool warning = false;  // the orange "⚠︎" beside the mark
        std::string toolTip;
        friend bool operator==(const State&, const State&) = default;
    };

    virtual ~StatusItem() = default;

    // Creates the item with an empty menu. Each time the menu opens it asks
    // `menuNeedsUpdate` for its items; choosing one calls `perform`. False
    // when the desktop has no place for status items.
    virtual bool install(std::function<std::vector<MenuItem>()> menuNeedsUpdate,
                         std::function<void(MenuAction)> perform) = 0;
    virtual void update(const State& state) = 0;
};

}  // namespace pennik
