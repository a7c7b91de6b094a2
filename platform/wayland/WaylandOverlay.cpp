/*
 * Each picture runs through put(): it works out size and margins, picks a buffer the compositor is
 * not holding, copies in only the pixels that buffer lacks, and leaves it in pending_ for
 * commit(). Two things can delay it: a surface not yet configured, where the configure event
 * commits pending_, and a lack of buffers, where the picture sits in waiting_ until a release
 * event calls released(). Stale areas are kept per buffer and damage per surface, so a partial
 * update stays right whichever buffer comes next. Pointer events reach onPointer by a separate
 * path, through pointerEvent().
 */
#include "platform/wayland/WaylandOverlay.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland/wlr-layer-shell-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pennik {

// The release listener gets this struct's address, so it must not move while the wl_buffer lives;
// buffers_ holds it by unique_ptr for that reason.
struct WaylandOverlay::Buffer {
    WaylandOverlay* owner = nullptr;
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;  // the compositor holds it until it sends release
    Area stale;         // where it differs from the last picture
};

// Grows to the bounding box of both, so pixels in neither may be included: (0,0)-(10,10) plus
// (20,20)-(30,30) gives (0,0)-(30,30). An empty area is skipped, as its zeros would pull the
// corner to the origin.
void WaylandOverlay::Area::add(const Area& other) {
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
}

struct WaylandOverlay::Listeners {
    static const zwlr_layer_surface_v1_listener layer;
    static const wl_buffer_listener buffer;
    static const wl_pointer_listener pointer;
};

const zwlr_layer_surface_v1_listener WaylandOverlay::Listeners::layer = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
           std::uint32_t) {
            auto* o = static_cast<WaylandOverlay*>(data);
            // An event for a surface already replaced must not configure its successor.
            if (layer != o->layer_) return;
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            // Set before commit(), which refuses to attach a buffer while the surface is
            // unconfigured.
            o->configured_ = true;
            // The size asked for is the one kept: the picture decides it.
            o->commit();
            o->connection_.flush();
        },
    .closed =
        [](void* data, zwlr_layer_surface_v1* layer) {
            auto* o = static_cast<WaylandOverlay*>(data);
            if (layer != o->layer_) return;
            // Its output went, or the compositor took it away: a new one at the next showing.
            o->dropSurface();
            // With this false, released() leaves a waiting picture alone, so a buffer coming back
            // does not reopen the overlay.
            o->shown_ = false;
            o->connection_.flush();
        },
};

const wl_buffer_listener WaylandOverlay::Listeners::buffer = {
    .release =
        [](void* data, wl_buffer*) {
            auto* b = static_cast<Buffer*>(data);
            // Cleared first, so that the put() which released() may start can find this buffer
            // free. That call may also drop the buffer for its size, so b must not be touched
            // afterwards.
            b->busy = false;
            b->owner->released();
        },
};

namespace {

// Any other button, such as a side button, becomes 0, the same number that events without a button
// carry.
int buttonNumber(std::uint32_t code) {
    switch (code) {
        case BTN_LEFT:
            return 1;
        case BTN_MIDDLE:
            return 2;
        case BTN_RIGHT:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

const wl_pointer_listener WaylandOverlay::Listeners::pointer = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
           wl_fixed_t y) {
            auto* o = static_cast<WaylandOverlay*>(data);
            // The seat's pointer reports for every surface of this connection, and the surface is
            // null if it was destroyed while the event was on its way. The later events name no
            // surface to test, or are not tested for it, so they rely on pointerInside_ set here.
            if (!surface || surface != o->surface_) return;
            o->pointerInside_ = true;
            o->pointerEvent(Pointer::Kind::enter, wl_fixed_to_double(x), wl_fixed_to_double(y));
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
            auto* o = static_cast<WaylandOverlay*>(data);
            if (!o->pointerInside_) return;
            o->pointerInside_ = false;
            // Leave, button and axis events carry no position, so the last one from enter or
            // motion stands in.
            o->pointerEvent(Pointer::Kind::leave, o->pointerX_, o->pointerY_);
        },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto* o = static_cast<WaylandOverlay*>(data);
            if (!o->pointerInside_) return;
            o->pointerEvent(Pointer::Kind::move, wl_fixed_to_double(x), wl_fixed_to_double(y));
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
           std::uint32_t state) {
            auto* o = static_cast<WaylandOverlay*>(data);
            if (!o->pointerInside_) return;
            o->pointerEvent(state == WL_POINTER_BUTTON_STATE_PRESSED ? Pointer::Kind::press
                                                                     : Pointer::Kind::release,
                            o->pointerX_, o->pointerY_, buttonNumber(button));
        },
    .axis =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
            auto* o = static_cast<WaylandOverlay*>(data);
            if (!o->pointerInside_ || axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
            o->pointerEvent(Pointer::Kind::scroll, o->pointerX_, o->pointerY_, 0,
                            wl_fixed_to_double(value));
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#endif
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
    .axis_relative_direction = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
#endif
};

WaylandOverlay::WaylandOverlay(WaylandConnection& connection, WaylandScreens& screens)
    : connection_(connection), screens_(screens) {
    // The connection has a single hook, so the one already there is kept and called after ours.
    // The destructor puts it back, which means hooks laid over this one later must be taken off
    // before this object goes.
    chainedSeatChanged_ = std::move(connection_.onSeatChanged);
    connection_.onSeatChanged = [this] {
        seatChanged();
        if (chainedSeatChanged_) chainedSeatChanged_();
    };
    // The seat may have been announced before the hook was set, so its present state is read once
    // here.
    seatChanged();
}

WaylandOverlay::~WaylandOverlay() {
    connection_.onSeatChanged = std::move(chainedSeatChanged_);
    // The surface goes before the buffers, so none is destroyed while still attached to a live
    // surface.
    dropSurface();
    while (!buffers_.empty()) dropBuffer(buffers_.back().get());
    if (pointer_) {
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
    }
    connection_.flush();
}

double WaylandOverlay::scaleAt(const Rect& frame) const {
    const auto output = screens_.outputAt(frame);
    return output ? std::max(1, output->scale) : 1;
}

void WaylandOverlay::show(const Image& image, const Rect& frame, double scale) {
    put(image, frame, scale, nullptr);
}

void WaylandOverlay::showChanged(const Image& image, const Rect& frame, double scale,
                                 const Rect& changed) {
    put(image, frame, scale, &changed);
}

void WaylandOverlay::put(const Image& image, const Rect& frame, double scale, const Rect* changed) {
    if (image.empty() || !connection_.compositor() || !connection_.shm() ||
        !connection_.layerShell())
        return;
    const auto output = screens_.outputAt(frame);
    if (!output) return;
    const std::size_t count =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // The copy below reads rows packed without padding, so fewer pixels than width times height
    // would be read past their end.
    if (image.pixels->size() < count) return;
    // The compositor counts in logical pixels, the output's top left at its layout position.
    const Rect at = screens_.toCompositor(frame);
    // Buffer scale is a whole number here: 1.5 rounds to 2, and a picture 800 pixels wide then
    // takes 400 logical pixels.
    scale_ = std::max(1, static_cast<int>(std::lround(scale)));
    width_ = std::max(1, image.width / scale_);
    height_ = std::max(1, image.height / scale_);
    left_ = static_cast<int>(std::lround(at.minX() - output->logical.minX()));
    top_ = static_cast<int>(std::lround(at.minY() - output->logical.minY()));
    // A layer surface is tied to its output when created, so moving to another output takes a new
    // one. This comes before the comparison below, because dropSurface() clears the shown size and
    // so forces a whole picture.
    if (layer_ && output->name != outputName_) dropSurface();
    if (!layer_) makeSurface(*output);

    // What differs from the picture before, in device pixels; all of it unless this is that
    // picture changed.
    const Area whole{0, 0, image.width, image.height};
    Area part = whole;
    const bool same =
        image.width == shownWidth_ && image.height == shownHeight_ && scale_ == shownScale_;
    if (changed && same) {
        // The changed rectangle is in logical units from the picture's corner, and is rounded
        // outwards and clipped to the image. At scale 2, 10.3 to 20.2 becomes pixels 20 to 41, so
        // pixels touched only in part are copied too.
        part.x0 = std::max(0, static_cast<int>(std::floor(changed->minX() * scale_)));
        part.y0 = std::max(0, static_cast<int>(std::floor(changed->minY() * scale_)));
        part.x1 = std::min(image.width, static_cast<int>(std::ceil(changed->maxX() * scale_)));
        part.y1 = std::min(image.height, static_cast<int>(std::ceil(changed->maxY() * scale_)));
    }
    // Buffers the compositor holds are marked as well, since they will lack this change when they
    // come back. After a change of size or scale nothing in them can be kept.
    for (auto& b : buffers_) {
        if (same)
            b->stale.add(part);
        else
            b->stale = whole;
    }
    shownWidth_ = image.width;
    shownHeight_ = image.height;
    shownScale_ = scale_;
    // Added up rather than replaced: a picture that is never committed still leaves its change for
    // the next commit to report.
    damage_.add(part);
    shown_ = true;

    Buffer* buffer = freeBuffer(image.width, image.height);
    // Only the latest picture waits, replacing any earlier one. Its change is already in the stale
    // areas and the damage, so nothing is lost by returning here.
    if (!buffer) {
        waiting_ = Waiting{image, frame, scale};
        return;
    }
    // An older picture still waiting would otherwise be drawn over this one at the next release.
    waiting_.reset();
    // What this buffer missed: this picture's change, and those shown from the others.
    const Area& copy = buffer->stale;
    if (!copy.empty()) {
        const auto* from = image.pixels->data();
        auto* to = static_cast<std::uint32_t*>(buffer->data);
        const std::size_t row = static_cast<std::size_t>(image.width);
        const std::size_t bytes = static_cast<std::size_t>(copy.x1 - copy.x0) * 4;
        // Full-width rows lie next to each other in memory, so one copy does for all of them; a
        // narrower part has to skip the rest of each row.
        if (copy.x0 == 0 && copy.x1 == image.width) {
            const std::size_t first = static_cast<std::size_t>(copy.y0) * row;
            std::memcpy(to + first, from + first,
                        bytes * static_cast<std::size_t>(copy.y1 - copy.y0));
        } else {
            for (int y = copy.y0; y < copy.y1; ++y) {
                const std::size_t i = static_cast<std::size_t>(y) * row + copy.x0;
                std::memcpy(to + i, from + i, bytes);
            }
        }
    }
    // Cleared only after the copy, because copy is a reference to this very area.
    buffer->stale = {};
    pending_ = buffer;
    // Before the first configure the picture waits; it goes with the acknowledgement.
    if (configured_) commit();
    connection_.flush();
}

void WaylandOverlay::hide() {
    shown_ = false;
    waiting_.reset();
    dropSurface();
    // A panel's worth of pixels is not kept through the idle hours between two switches.
    while (!buffers_.empty()) dropBuffer(buffers_.back().get());
    connection_.flush();
}

// Expects put() to have set the size and margins already, since they go out with the first commit.
void WaylandOverlay::makeSurface(const WaylandConnection::Output& output) {
    surface_ = wl_compositor_create_surface(connection_.compositor());
    layer_ =
        zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_, output.output,
                                              ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pennik");
    zwlr_layer_surface_v1_add_listener(layer_, &Listeners::layer, this);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Placed from the output's own corner, never moved aside for a bar's reserved room.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(width_),
                                   static_cast<std::uint32_t>(height_));
    // The margins go in the order top, right, bottom, left; with the anchor at the top left only
    // the first and last place the surface.
    zwlr_layer_surface_v1_set_margin(layer_, top_, 0, 0, left_);
    sentWidth_ = width_;
    sentHeight_ = height_;
    sentLeft_ = left_;
    sentTop_ = top_;
    // No real scale is -1, so the first commit() is sure to send the buffer scale.
    sentScale_ = -1;
    damageAll_ = true;
    // Committed without a buffer: the compositor answers with the first configure.
    wl_surface_commit(surface_);
    outputName_ = output.name;
    configured_ = false;
}

// Can be called with no surface. The layer role is destroyed before the wl_surface it belongs to,
// and the buffers stay, ready for a new surface.
void WaylandOverlay::dropSurface() {
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    pending_ = nullptr;
    pointerInside_ = false;
    outputName_ = 0;
    // The next picture goes whole into a new surface.
    shownWidth_ = shownHeight_ = shownScale_ = 0;
    damage_ = {};
}

// Returns null when the limit is reached or memory cannot be had, and put() then keeps the picture
// waiting. The buffer returned may be the pending one, which is simply drawn over before it is
// committed.
WaylandOverlay::Buffer* WaylandOverlay::freeBuffer(int width, int height) {
    for (auto& b : buffers_)
        if (!b->busy && b->width == width && b->height == height) return b.get();
    // One of another size that the compositor is done with goes; at most a few are kept.
    for (auto& b : buffers_)
        if (!b->busy && b.get() != pending_) {
            // The erase in dropBuffer() invalidates this loop's iterators, so the loop must end
            // right after it.
            dropBuffer(b.get());
            break;
        }
    if (buffers_.size() >= kMaxBuffers) return nullptr;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    const int fd = memfd_create("pennik-overlay", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // A new memfd has no length, and touching a mapping beyond the file's end would raise SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(connection_.shm(), fd, static_cast<std::int32_t>(bytes));
    auto b = std::make_unique<Buffer>();
    b->owner = this;
    // Premultiplied ARGB in native order: the layout of the panel's image.
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                          WL_SHM_FORMAT_ARGB8888);
    // The wl_buffer keeps the pool's memory alive and the mapping outlasts the descriptor, so
    // neither is needed any longer.
    wl_shm_pool_destroy(pool);
    close(fd);
    b->data = data;
    b->bytes = bytes;
    b->width = width;
    b->height = height;
    // A fresh buffer holds nothing of the picture, so its first copy must be whole.
    b->stale = Area{0, 0, width, height};
    wl_buffer_add_listener(b->buffer, &Listeners::buffer, b.get());
    buffers_.push_back(std::move(b));
    ++buffersMade_;
    return buffers_.back().get();
}

// Frees the Buffer itself in the final erase, so the caller's pointer is dead afterwards.
void WaylandOverlay::dropBuffer(Buffer* buffer) {
    if (buffer == pending_) pending_ = nullptr;
    wl_buffer_destroy(buffer->buffer);
    munmap(buffer->data, buffer->bytes);
    buffers_.erase(std::find_if(buffers_.begin(), buffers_.end(),
                                [buffer](const auto& b) { return b.get() == buffer; }));
}

void WaylandOverlay::released() {
    if (!waiting_ || !shown_) return;
    // Moved out before showing, because put() writes waiting_ again if it still finds no buffer.
    const Waiting w = std::move(*waiting_);
    waiting_.reset();
    show(w.image, w.frame, w.scale);
}

// Size, margins and scale are sent only when they differ from what was last sent. They take effect
// with the wl_surface_commit below, so the new picture and its new place appear together.
void WaylandOverlay::commit() {
    Buffer* buffer = pending_;
    pending_ = nullptr;
    if (!buffer || !surface_ || !configured_) return;
    if (width_ != sentWidth_ || height_ != sentHeight_) {
        zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(width_),
                                       static_cast<std::uint32_t>(height_));
        sentWidth_ = width_;
        sentHeight_ = height_;
    }
    if (left_ != sentLeft_ || top_ != sentTop_) {
        zwlr_layer_surface_v1_set_margin(layer_, top_, 0, 0, left_);
        sentLeft_ = left_;
        sentTop_ = top_;
    }
    if (scale_ != sentScale_) {
        wl_surface_set_buffer_scale(surface_, scale_);
        sentScale_ = scale_;
    }
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    Area damage = damage_;
    // A new surface has no earlier contents to build on, and an empty area would tell the
    // compositor that nothing changed.
    if (damageAll_ || damage.empty()) damage = Area{0, 0, buffer->width, buffer->height};
    damage_ = {};
    damageAll_ = false;
    // Older surfaces take damage in logical units only: at scale 2, pixels 5 to 8 become 2 to 4,
    // which covers pixels 4 to 8.
    if (wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(surface_, damage.x0, damage.y0, damage.x1 - damage.x0,
                                 damage.y1 - damage.y0);
    } else {
        // In surface coordinates, rounded out.
        wl_surface_damage(surface_, damage.x0 / scale_, damage.y0 / scale_,
                          (damage.x1 + scale_ - 1) / scale_ - damage.x0 / scale_,
                          (damage.y1 + scale_ - 1) / scale_ - damage.y0 / scale_);
    }
    wl_surface_commit(surface_);
    // From here the compositor may read the memory, so freeBuffer() must not hand it out for
    // drawing until the release event.
    buffer->busy = true;
    ++commits_;
}

// Follows the seat's pointer capability as it comes and goes; calling it again with nothing
// changed only flushes.
void WaylandOverlay::seatChanged() {
    wl_seat* seat = connection_.seat();
    const bool has = seat && (connection_.seatCapabilities() & WL_SEAT_CAPABILITY_POINTER);
    if (has && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer_, &Listeners::pointer, this);
    } else if (!has && pointer_) {
        // The release request tells the compositor too, but exists only from a certain protocol
        // version; before that only the client's side can be destroyed.
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerInside_ = false;
    }
    connection_.flush();
}

void WaylandOverlay::pointerEvent(Pointer::Kind kind, double x, double y, int button,
                                  double delta) {
    // Stored before the handler runs, as later events without a position of their own reuse it.
    pointerX_ = x;
    pointerY_ = y;
    // A copy: what the event does (a pick) may hide the overlay.
    if (auto handler = onPointer) handler(Pointer{kind, Point{x, y}, button, delta});
}

}  // namespace pennik
