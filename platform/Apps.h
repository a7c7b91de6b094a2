#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pennik {

// What the shell asks about other programs: which are running (to warn of another
// switcher or a sibling program on the same keys), and opening an address. Main thread.
class Apps {
  public:
    struct Running {
        std::int32_t pid = 0;
        std::optional<std::string> identifier;  // the platform's name for the program
        std::optional<std::string> executable;  // the file it runs
    };

    virtual ~Apps() = default;
    virtual std::vector<Running> running() = 0;
    // An address for the user's browser or the system's settings; false when it is not
    // opened (not one this platform opens, or nothing to open it with).
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace pennik
