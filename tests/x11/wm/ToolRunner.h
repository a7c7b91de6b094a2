#pragma once

#include <string>
#include <vector>

#include "platform/x11/wm/WmTools.h"

namespace pennik::x11test {

// The tests' own way to run a window manager's tool for an entry: the program on $PATH,
// no shell, its standard output read to the end within a bound, its exit status.
WmTools::Ran runTool(const std::vector<std::string>& argv);

// WmTools for the session this process runs in ($HOME, $XDG_CONFIG_HOME, $DISPLAY).
WmTools sessionTools();

}  // namespace pennik::x11test
