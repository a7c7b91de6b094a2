#pragma once

#include <optional>

namespace pennik {

// A start that only sends a request: `pennik --open` (or --open-backward, --open-same-app,
// --open-sticky), which a compositor's binding runs at every Alt+Tab. It reads the
// command line and the environment, sends the request to the copy running on this
// display and ends: no toolkit, no settings, no library of the program's own.
struct RequestStart {
    // The exit status when the command line asks for a request; nothing when it is a start
    // of the program itself (no request asked for, or --help and --version, which the
    // program answers).
    static std::optional<int> run(int argc, const char* const* argv);
};

}  // namespace pennik
