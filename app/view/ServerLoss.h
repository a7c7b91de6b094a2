#pragma once

#include <functional>

namespace pennik {

// The end of the run when the display's server goes away. Three parties may
// notice first: the program's own connection, which reports it on the main
// thread; the toolkit's, whose xcb plugin ends the process with exit(1) by
// itself from inside the event loop, so that the loop never returns; and
// Xlib under the toolkit, whose handler prints its own message and exits.
// On Wayland the toolkit's Wayland plugin, if it runs, ends the process with
// _exit() of its own after one message, which is taken as the loss itself.
// Whoever is first, the end is the same: one line, the program's shutdown
// in order (the tap stops, every job ends), then exit status 1 at once,
// without the toolkit's teardown, which would talk to a display that is gone
// and end the process a second time from inside exit().
//
// While an instance lives, exit() lands here first and, when the server is
// gone, takes this way out; when it is not (someone else's exit), exit goes
// on as usual. The toolkit's own report of the loss, and its complaints
// about the display while the server is gone, are left out: the line says it. One instance at a
// time, made on the main thread.
class ServerLoss {
  public:
    struct Hooks {
        std::function<bool()> gone;     // whether the server is gone (a bounded ask)
        std::function<void()> say;      // the one line
        std::function<void()> release;  // the program's end in order, on the main thread
    };
    static constexpr int kStatus = 1;

    explicit ServerLoss(Hooks hooks);
    ~ServerLoss();
    ServerLoss(const ServerLoss&) = delete;
    ServerLoss& operator=(const ServerLoss&) = delete;

    // The program's own connection saw the server go, on the main thread.
    [[noreturn]] void lost();
    // Xlib's fatal error on the display, on any thread (its handler: it
    // must not return).
    [[noreturn]] static void fatal();

  private:
    static void atExit();
    [[noreturn]] void end();

    Hooks hooks_;
};

}  // namespace pennik
