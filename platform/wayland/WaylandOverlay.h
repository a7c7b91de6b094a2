#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Overlay.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandScreens.h"

struct wl_buffer;
struct wl_pointer;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace pennik {

// The panel's picture as a layer-shell surface on the compositor's overlay layer, above every
// window, on the output that holds the frame, placed there by its margins from the output's
// top left; it never takes the keyboard. The pixels go in shared-memory buffers, reused once
// the compositor has let go of them, at the output's scale. Hidden, the surface goes: nothing
// is left on screen, and the buffers go with it. The seat's pointer on the surface comes back
// through onPointer. Main thread only: the connection dispatches its events there.
class WaylandOverlay : public Overlay {
  public:
    // The buffers alive at most: a compositor that holds them all gets the latest picture
    // when it lets go of one.
    static constexpr std::size_t kMaxBuffers = 4;

    WaylandOverlay(WaylandConnection& connection, WaylandScreens& screens);
    ~WaylandOverlay() override;
    WaylandOverlay(const WaylandOverlay&) = delete;
    WaylandOverlay& operator=(const WaylandOverlay&) = delete;

    void show(const Image& image, const Rect& frame, double scale) override;
    // Only the changed part is copied into the buffer (with what it missed of the pictures
    // before, shown from other buffers) and damaged.
    void showChanged(const Image& image, const Rect& frame, double scale,
                     const Rect& changed) override;
    void hide() override;
    bool isShown() const override { return shown_; }
    double scaleAt(const Rect& frame) const override;

    // For tests and benchmarks: whether the compositor has configured the surface, the
    // pictures committed to it, and the buffers made and alive.
    bool configured() const { return configured_; }
    std::uint64_t commits() const { return commits_; }
    std::size_t buffersMade() const { return buffersMade_; }
    std::size_t buffersAlive() const { return buffers_.size(); }

  private:
    // A rectangle of device pixels, from (x0, y0) up to (x1, y1).
    struct Area {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
        void add(const Area& other);
    };
    struct Buffer;
    struct Listeners;

    void put(const Image& image, const Rect& frame, double scale, const Rect* changed);
    void makeSurface(const WaylandConnection::Output& output);
    void dropSurface();
    Buffer* freeBuffer(int width, int height);
    void dropBuffer(Buffer* buffer);
    void released();
    void commit();
    void seatChanged();
    void pointerEvent(Pointer::Kind kind, double x, double y, int button = 0, double delta = 0);

    WaylandConnection& connection_;
    WaylandScreens& screens_;
    std::function<void()> chainedSeatChanged_;

    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    std::uint32_t outputName_ = 0;  // the registry name of the output it is on
    bool configured_ = false;
    bool shown_ = false;

    // What the next commit places: the size and margins in the output's logical pixels.
    int width_ = 0, height_ = 0, left_ = 0, top_ = 0, scale_ = 1;
    // As last committed; -1 before the first commit of a surface.
    int sentWidth_ = -1, sentHeight_ = -1, sentLeft_ = -1, sentTop_ = -1, sentScale_ = -1;
    Buffer* pending_ = nullptr;  // drawn, waiting for the surface's first configure
    Area damage_;                // what the next commit changes
    bool damageAll_ = true;      // all of it: the surface's first picture
    int shownWidth_ = 0, shownHeight_ = 0, shownScale_ = 0;  // the last picture's buffer
    // A picture that found every buffer held, shown again at the next release.
    struct Waiting {
        Image image;
        Rect frame;
        double scale = 1;
    };
    std::optional<Waiting> waiting_;

    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::size_t buffersMade_ = 0;
    std::uint64_t commits_ = 0;

    wl_pointer* pointer_ = nullptr;
    bool pointerInside_ = false;
    double pointerX_ = 0, pointerY_ = 0;
};

}  // namespace pennik
