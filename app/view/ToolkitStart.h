#pragma once

#include <string>

namespace pennik {

// The toolkit's start on a display. A display it cannot use (none set, no
// server there, no platform plugin that works) makes the toolkit end the
// process with abort(), a core dump after a few lines of its own. While an
// instance lives, the toolkit's messages are held back; a fatal one ends the
// start with one line naming the display and the toolkit's reason, and
// status 1. release() (or the end of the instance), once the application
// object exists, hands what was held to the usual handler. One at a time,
// on the main thread.
class ToolkitStart {
  public:
    static constexpr int kStatus = 1;

    // `display`: the display the toolkit is to use, empty when none is set.
    explicit ToolkitStart(std::string display);
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;

    void release();

    // The line for a start that failed, from the first of the toolkit's
    // messages that says why.
    static std::string line(const std::string& display, const std::string& reason);
};

}  // namespace pennik
