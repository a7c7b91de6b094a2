#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/Dispatch.h"
#include "platform/KeySource.h"
#include "platform/Log.h"
#include "platform/wayland/WaylandKeyboard.h"

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace pennik {

// The key tap on a Wayland compositor: a connection of its own, served by run() on the
// program's "KeyTap" thread, so no key waits for the main side.
//
// A Wayland client hears only the keys of its own focused surface. The compositor's binding
// (`pennik --open`) starts a list; the tap then hands the key decision the chord as if pressed
// and, while the list is open, keeps a keyboard surface: 1×1, fully transparent, no input
// region, on the overlay layer with exclusive keyboard interactivity, so every key comes here
// until the list closes and the surface goes (the compositor gives the keyboard back).
// The modifiers as the keyboard arrives tell whether the hold key is still down.
//
// Everything the tap makes lives on its own thread once run() serves it: the requests and
// the list's openings reach it through a queue, in the order they were made.
class WaylandEventTap : public EventTap {
  public:
    // What the tap and its source share; any thread, under `mu`.
    struct Shared {
        std::mutex mu;
        WaylandKeyboard::Triggers triggers;
        std::uint64_t flags = 0;      // as last handed on
        bool focused = false;         // the keyboard surface has the keyboard
        std::optional<double> asked;  // when the keyboard surface was asked for (dispatch clock)
        bool refused = false;         // the compositor closed the surface before the keyboard came
        std::function<void(double)> flagsTimed;  // before the tap is created

        // The modifiers held at `now` as far as the tap knows, the keyboard not having come
        // within `bound` seconds of being asked for counting as the hold key's release.
        // Under `mu`.
        std::uint64_t held(double now, double bound) const;
    };

    // Opens the connection (`display` empty: $WAYLAND_DISPLAY). Null, with a log line saying
    // why, when the compositor cannot be reached or offers no seat or layer shell.
    static std::unique_ptr<WaylandEventTap> create(const std::string& display,
                                                   std::uint64_t eventMask, TapCallback callback,
                                                   std::shared_ptr<Shared> shared,
                                                   Dispatch& dispatch, Log& log);
    ~WaylandEventTap() override;

    void run() override;
    void enable(bool on) override;
    void invalidate() override;
    void setListOpen(bool open) override;
    // The compositor's binding asked for a list. Any thread.
    void request(WaylandKeyboard::Open kind);

    // How long a broken connection waits for the program to end the tap before it says so.
    static constexpr double kLossBound = 2;

  private:
    struct ListChange {
        bool open;
    };
    using Work = std::variant<ListChange, WaylandKeyboard::Open>;

    WaylandEventTap(wl_display* display, TapCallback callback, std::shared_ptr<Shared> shared,
                    Dispatch& dispatch, Log& log);
    bool setUp();
    void post(Work work);
    void drainWork();  // tap thread
    void openSurface();
    void closeSurface();
    void publish();
    void armRepeat();
    void teardown();
    void log(LogLevel level, const std::string& text);

    // The listeners' bodies.
    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void onCapabilities(void* data, wl_seat* seat, std::uint32_t caps);
    static void onKeymap(void* data, wl_keyboard* keyboard, std::uint32_t format, int fd,
                         std::uint32_t size);
    static void onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                            std::uint32_t width, std::uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* layer);

    wl_display* display_;
    Dispatch& dispatch_;
    Log& log_;
    std::shared_ptr<Shared> shared_;
    TapCallback callback_;
    WaylandKeyboard keyboard_;  // tap thread

    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatVersion_ = 0;
    wl_keyboard* keyboardProxy_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_buffer* buffer_ = nullptr;  // the 1×1 transparent pixel
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    bool listOpen_ = false;   // tap thread: as the last list change said
    bool enabledNow_ = true;  // tap thread
    bool tornDown_ = false;
    int wakeFd_ = -1;
    int timerFd_ = -1;
    std::optional<double> armedFor_;

    std::mutex mu_;  // guards what follows
    std::condition_variable cv_;
    std::deque<Work> work_;
    bool enabled_ = true;
    bool invalid_ = false;

    friend struct WaylandEventTapListeners;
};

}  // namespace pennik
