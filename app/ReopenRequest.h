#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pennik {

// The asking side of the single-instance channel (app/view/ReopenChannel, which listens),
// and what both sides share: the names of the lock and the socket in the user's runtime
// folder, the request lines, the check of the other end's user. No toolkit and nothing
// else: `pennik --open`, which a compositor's binding runs at every Alt+Tab, is this and
// the environment alone.
class ReopenRequest {
  public:
    enum class Kind {
        reopen,        // show the settings window
        open,          // open the list, as the hold key and the trigger key would
        openBackward,  // ... with the selection going backward
        openSameApp,   // ... of the front application's windows
        openSticky,    // ... staying open after the hold key's release
    };
    // The line's text without its newline, and back; nothing for any other text.
    static std::string_view name(Kind kind);
    static std::optional<Kind> parse(std::string_view text);
    // The longest request line, newline included.
    static constexpr std::size_t kMaxRequest = 32;

    // Sends `kind` to the copy running on `session` and returns at once, never taking the
    // lock for itself. A copy still starting (holding the lock, not yet listening) is
    // waited for, at most `bound` seconds. `folder` empty: the runtime folder.
    enum class Sent { sent, notRunning, stranger, failed };
    static Sent send(const std::string& session, Kind kind, std::string* why = nullptr,
                     double bound = 2, const std::string& folder = {});

    // The runtime folder, made when it is the fallback; nothing, with `why`, when there is
    // none that is private to this user.
    static std::optional<std::string> runtimeFolder(std::string& why);
    // A folder of this user's that nobody else may enter; `made`: the program made it just
    // now, so a mode the umask widened is set right instead of refused.
    static bool privateFolder(const std::string& path, bool made, std::string& why);
    // The lock's and the socket's names for a session; false, with `why`, when there is no
    // usable folder.
    static bool pathsFor(const std::string& session, const std::string& folder,
                         std::string& lockPath, std::string& socketPath, std::string& why);
    static sockaddr_un addressOf(const std::string& path);
    // The other end's user, nothing when the kernel cannot tell; whether it is this user.
    static std::optional<uid_t> peerUser(int fd);
    static bool sameUser(int fd);
    // One request on the socket: sent, nobody listening, or another user's listening.
    enum class Ask { asked, noAnswer, stranger };
    static Ask ask(const std::string& socketPath, Kind kind);
    static std::string errorText(int err);
};

}  // namespace pennik
