/*
 * Turns a command line that holds a request option into one message to the running copy and an
 * exit status. The first pass over the arguments finds the request and hands a start without one
 * back to the caller; the second rejects what it does not know and collects the desktop options.
 * Those options and the environment name the session to ask. Status 0 means sent, 1 not delivered,
 * 2 a command line that is refused.
 */
#include "app/RequestStart.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/DesktopChoice.h"
#include "app/ReopenRequest.h"

namespace pennik {
namespace {

std::string fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::optional<ReopenRequest::Kind> requestOption(std::string_view arg) {
    using Kind = ReopenRequest::Kind;
    if (arg == "--open") return Kind::open;
    if (arg == "--open-backward") return Kind::openBackward;
    if (arg == "--open-same-app") return Kind::openSameApp;
    if (arg == "--open-sticky") return Kind::openSticky;
    return std::nullopt;
}

}  // namespace

std::optional<int> RequestStart::run(int argc, const char* const* argv) {
    std::optional<ReopenRequest::Kind> request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The scan ends here, so `--open --help` is left to the program, while `--open
        // --open-sticky --help` meets the clash first and returns 2.
        if (arg == "--help" || arg == "-h" || arg == "--version") return std::nullopt;
        if (const auto kind = requestOption(arg)) {
            // The same option given twice passes, since both give the same kind.
            if (request && request != kind) {
                std::fprintf(stderr, "pennik: one request at a time: --%s and %s (see --help)\n",
                             std::string(ReopenRequest::name(*request)).c_str(), argv[i]);
                return 2;
            }
            request = kind;
        }
    }
    // Unknown options are not judged before this point: without a request they are the program's
    // to parse.
    if (!request) return std::nullopt;

    DesktopChoice::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--x11")
            options.x11 = true;
        else if (arg == "--simulated")
            options.simulated = true;
        else if (!requestOption(arg)) {
            std::fprintf(stderr, "pennik: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    const std::string session = DesktopChoice::sessionFor(
        options, {fromEnv("WAYLAND_DISPLAY"), fromEnv("DISPLAY"), std::string()});
    std::string why;
    // Without a session there is nobody to ask, so send is skipped and the answer is that of a
    // copy not running.
    switch (session.empty() ? ReopenRequest::Sent::notRunning
                            : ReopenRequest::send(session, *request, &why)) {
        case ReopenRequest::Sent::sent:
            return 0;
        case ReopenRequest::Sent::notRunning:
            std::fputs("pennik: not running on this display; start pennik first\n", stderr);
            return 1;
        case ReopenRequest::Sent::stranger:
        case ReopenRequest::Sent::failed:
            break;
    }
    std::fprintf(stderr, "pennik: %s\n", why.c_str());
    return 1;
}

}  // namespace pennik
