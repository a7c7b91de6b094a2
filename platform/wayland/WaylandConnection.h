#pragma once

#include <wayland-client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Geometry.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"

struct zwlr_layer_shell_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace pennik {

// The program's main-side connection to the compositor: the display, its globals and the
// outputs. A reader thread waits on the socket and reads; every event is dispatched on the
// main thread (through Dispatch::async), where the objects made on this connection live.
// Requests may be sent from any thread (libwayland locks its queue); they leave on flush().
// The key source keeps a connection of its own on its thread.
class WaylandConnection {
  public:
    // One output as the compositor lays it out.
    struct Output {
        std::uint32_t name = 0;  // the registry's name of the wl_output global
        wl_output* output = nullptr;
        Rect logical;  // compositor coordinates (logical pixels), y down
        int scale = 1;
        std::string connector;  // "HEADLESS-1", "DP-2"; empty when not told
        friend bool operator==(const Output&, const Output&) = default;
    };

    // Nothing when the compositor cannot be reached or lacks the window list or the layer
    // shell; `why` then says which in one line. `display` empty: $WAYLAND_DISPLAY.
    static std::unique_ptr<WaylandConnection> open(Dispatch& dispatch, const std::string& display,
                                                   std::string* why);
    // What the compositor lacks of the globals a switcher needs, as one line; empty when none.
    static std::string missing(bool toplevelManager, bool layerShell);
    ~WaylandConnection();  // stops the reader, then disconnects
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() { return display_; }
    Dispatch& dispatch() { return dispatch_; }
    wl_compositor* compositor() { return compositor_; }
    wl_shm* shm() { return shm_; }
    wl_seat* seat() { return seat_; }
    // The seat's capabilities (WL_SEAT_CAPABILITY_*), and when they change (main thread).
    std::uint32_t seatCapabilities() const { return seatCapabilities_; }
    std::function<void()> onSeatChanged;
    zwlr_layer_shell_v1* layerShell() { return layerShell_; }
    // Bound on the first call, on the main thread: its events (every toplevel) start coming
    // with the next dispatch, so set its listener before returning to the event loop.
    zwlr_foreign_toplevel_manager_v1* toplevelManager();
    std::uint32_t toplevelManagerVersion() const { return toplevelVersion_; }

    // The outputs that have told their layout, in the order the compositor announced them.
    const std::vector<Output>& outputs() const { return outputs_; }
    // After an output came, went or changed its layout or scale (main thread).
    std::function<void()> onOutputsChanged;
    const Output* output(wl_output* output) const;

    // Sends what is queued. Any thread.
    void flush();
    // The connection broke (the compositor went away or called a protocol error). Any thread.
    bool failed() const { return failed_.load(); }
    // Called on the main thread, once, when the connection breaks from the compositor's side.
    std::function<void()> onLost;

    // How long a round trip may take before it counts as lost.
    static constexpr double kRoundtripTimeout = 1.0;
    // One round trip: every event the compositor sent before its answer is dispatched
    // before this returns, at most kRoundtripTimeout. Main thread. False on a time-out or a
    // broken connection.
    bool roundtrip();

    // The dispatches done so far (tests and benchmarks). Main thread.
    std::uint64_t dispatches() const { return dispatches_; }
    // The reads of the socket done so far, each up to a few kilobytes. Any thread.
    std::uint64_t reads() const;

  private:
    struct OutputState;
    struct Listeners;
    explicit WaylandConnection(Dispatch& dispatch, wl_display* display);
    bool setUp(std::string* why);
    void read();            // the reader thread
    void dispatchEvents();  // main thread: the events read so far to their listeners
    void post();            // asks the main thread for a dispatch unless one is on its way
    void lose();
    void outputChanged(OutputState& state);
    void removeOutput(std::uint32_t name);
    void publishOutputs();

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t name, std::uint32_t version);
    void watchXdgOutput(OutputState& state);

    Dispatch& dispatch_;
    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatCapabilities_ = 0;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
    std::uint32_t toplevelName_ = 0, toplevelVersion_ = 0;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    std::vector<std::unique_ptr<OutputState>> outputStates_;
    std::vector<Output> outputs_;

    std::atomic<bool> failed_{false};
    bool lostTold_ = false;
    std::uint64_t dispatches_ = 0;

    // The reader and the main thread: each read is handed over for a dispatch.
    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    bool posted_ = false;      // a dispatch is queued on the main thread
    std::uint64_t reads_ = 0;  // the reads done by the reader thread
    bool stopping_ = false;
    int wakeFds_[2] = {-1, -1};              // writing to [1] ends the reader's wait
    wl_event_queue* readerQueue_ = nullptr;  // empty: the reader prepares its reads on it
    std::thread reader_;
    Lifetime lifetime_;
};

}  // namespace pennik
