#pragma once

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace pennik {

// A reply on a connection of the key source's, waited for at most `seconds`
// (a server another client has grabbed must cost a time-out, never a hang).
// Null on time-out, error or a broken connection; the reply is then
// discarded. The caller frees what it gets.
inline void* x11AwaitReply(xcb_connection_t* c, unsigned int sequence, double seconds,
                           xcb_generic_error_t** error = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    if (error) *error = nullptr;
    xcb_flush(c);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* e = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reply, &e)) {
            if (error)
                *error = e;
            else
                std::free(e);
            return reply;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero() || xcb_connection_has_error(c)) {
            if (!xcb_connection_has_error(c)) xcb_discard_reply(c, sequence);
            return nullptr;
        }
        // Another thread may read the socket for us: look again at least
        // every millisecond.
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        poll(&p, 1, static_cast<int>(std::clamp<long long>(ms, 0, 1)));
    }
}

template <class R>
R* x11Await(xcb_connection_t* c, unsigned int sequence, double seconds) {
    return static_cast<R*>(x11AwaitReply(c, sequence, seconds));
}

}  // namespace pennik
