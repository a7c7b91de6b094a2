#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pennik {

// What a window manager's entry may touch: its configuration folders and its own
// command-line tools. Given by the caller, so tests point it at a folder and a
// server of their own.
struct WmTools {
    struct Ran {
        bool started = false;  // the program was found and ran to its end within the bound
        int status = -1;       // its exit status
        std::string out;       // what it printed on standard output
    };
    std::string home;          // $HOME
    std::string configHome;    // $XDG_CONFIG_HOME, or $HOME/.config
    std::string display;       // the X display the window manager runs on
    int windowManagerPid = 0;  // its process, when the server says (0: unknown)
    // Runs argv[0] (looked up on PATH) with no shell, a bounded time, and returns what
    // it printed. Never called on the main thread.
    std::function<Ran(const std::vector<std::string>& argv)> run;
};

}  // namespace pennik
