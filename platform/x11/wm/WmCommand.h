#pragma once

#include <string>
#include <vector>

#include "platform/x11/wm/WmTools.h"

namespace pennik {

// Runs a window manager's own command-line tool: argv only (no shell, so nothing in a
// path or a value is ever interpreted), on the window manager's display, with standard
// output captured and standard error dropped. A tool that outlasts `seconds` is killed:
// a wedged window manager must cost a time-out, never a hung background job.
struct WmCommand {
    struct Environment {
        std::string display;     // DISPLAY for the tool
        std::string home;        // HOME; empty: as this process has it
        std::string configHome;  // XDG_CONFIG_HOME; empty: as this process has it
    };
    static constexpr double kDefaultBound = 5.0;
    static constexpr std::size_t kMaxOutput = 1 << 20;
    static WmTools::Ran run(const std::vector<std::string>& argv, const Environment& env,
                            double seconds = kDefaultBound);
};

}  // namespace pennik
