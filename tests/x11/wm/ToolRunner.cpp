/*
 * Runs real tools for the window manager entries, collecting output before waiting for the exit,
 * and fills WmTools from the environment, where an unset variable becomes an empty string.
 */
#include "tests/x11/wm/ToolRunner.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/fixture/ChildProcess.h"

namespace pennik::x11test {

WmTools::Ran runTool(const std::vector<std::string>& argv) {
    ChildProcess child(argv, {.pipes = true, .quiet = true});
    WmTools::Ran ran;
    if (!child.started()) return ran;
    // Every tool the entries run prints whole lines.
    while (auto line = child.readLine(10)) ran.out += *line + "\n";
    const auto status = child.wait(10);
    if (!status) return ran;
    // 127 is the usual status for a program that could not be found, so it counts as not started.
    // Death by a signal does too, with status -1.
    ran.started = WIFEXITED(*status) && WEXITSTATUS(*status) != 127;
    ran.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return ran;
}

WmTools sessionTools() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    WmTools tools;
    tools.home = env("HOME");
    tools.configHome = env("XDG_CONFIG_HOME");
    tools.display = env("DISPLAY");
    tools.run = runTool;
    return tools;
}

}  // namespace pennik::x11test
