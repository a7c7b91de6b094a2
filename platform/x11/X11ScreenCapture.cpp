/*
 * Turns requests for window images into pixels read from the X server. captureImage queues a
 * request and starts one background job, pump, which takes groups off the queue and passes each to
 * captureGroup. There the frames are redirected, given time to settle, named as pixmaps, read,
 * freed and let go, and the images go back through dispatch_.async. Two mutexes divide the state:
 * askedMutex_ covers the queue and pumping_, while mutex_ covers a whole group's capture and the
 * shared memory segment, so requests can still be queued while a capture runs.
 */
#include "platform/x11/X11ScreenCapture.h"

#include "platform/ImageScaling.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pennik {

X11ScreenCapture::X11ScreenCapture(X11Clients& clients, X11ClientModel& model, Dispatch& dispatch,
                                   double settle)
    : clients_(clients),
      model_(model),
      dispatch_(dispatch),
      available_(clients.connection().extensions().composite),
      settle_(settle) {}

// Taking the mutex waits for a group that is being captured before its segment goes.
X11ScreenCapture::~X11ScreenCapture() {
    std::lock_guard lock(mutex_);
    dropSegment();
    clients_.connection().flush();
}

// A non-null shmAddress_ is the sign that a segment exists, so a second call does nothing. Zeroing
// shmSize_ makes the next read allocate a segment again.
void X11ScreenCapture::dropSegment() {
    if (!shmAddress_) return;
    X11Connection& conn = clients_.connection();
    xcb_shm_detach(conn.xcb(), shmSegment_);
    conn.flush();
    shmdt(shmAddress_);
    shmAddress_ = nullptr;
    shmSize_ = 0;
}

bool X11ScreenCapture::preflightAccess() {
    return available_;
}

bool X11ScreenCapture::requestAccess() {
    return available_;
}

// The root counts as at least 1 × 1, and the doubling is done in 64 bits so that it cannot
// overflow. One side is enough to refuse: on a 1920 × 1080 root, 3840 × 2160 passes and 3841 × 100
// does not.
bool X11ScreenCapture::tooLarge(int width, int height, int rootWidth, int rootHeight) {
    const std::int64_t w = std::max(rootWidth, 1), h = std::max(rootHeight, 1);
    return width > 2 * w || height > 2 * h;
}

// This is the mutex held during a capture, so the call may wait for a whole group, settling time
// included.
int X11ScreenCapture::mostRedirected() {
    std::lock_guard lock(mutex_);
    return mostRedirected_;
}

// Without Composite the completion gets nullopt, which differs from an empty list: that one means
// no window passed the filters. The order is the model's, front to back.
void X11ScreenCapture::getShareableContent(
    bool excludeDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) {
    std::optional<std::vector<ShareableWindow>> out;
    if (available_) {
        out.emplace();
        const X11ClientModel::Root& root = model_.root();
        for (xcb_window_t window : root.frontToBack) {
            const X11ClientModel::Client* c = model_.find(window);
            if (!c) continue;
            if (excludeDesktopWindows && c->type == X11WindowType::desktop) continue;
            // Show-desktop applies to all windows at once, so it is tested on the root and not on
            // the client.
            if (onScreenWindowsOnly && (c->hidden || root.showingDesktop ||
                                        !c->onDesktop(root.currentDesktop, root.desktops)))
                continue;
            // The outer size: an 800 × 600 client with extents of 1 left, 1 right, 24 top and 1
            // bottom gives 802 × 625.
            const double width = c->width + c->extents.left + c->extents.right;
            const double height = c->height + c->extents.top + c->extents.bottom;
            out->push_back(ShareableWindow{c->window, Rect(0, 0, width, height)});
        }
    }
    dispatch_.async([completion, out = std::move(out)] { completion(out); });
}

// Requests are joined when the window and both sizes match; the same window at another size is a
// separate entry. Once pump has taken an entry off the queue, a further request for it makes a new
// one.
void X11ScreenCapture::captureImage(std::uint32_t windowID, const CaptureConfiguration& config,
                                    std::function<void(std::optional<Image>)> completion) {
    std::lock_guard lock(askedMutex_);
    auto same = std::find_if(asked_.begin(), asked_.end(), [&](const Asked& a) {
        return a.window == windowID && a.width == config.width && a.height == config.height;
    });
    if (same != asked_.end()) {
        same->completions.push_back(std::move(completion));
    } else {
        asked_.push_back(Asked{windowID, config.width, config.height, {std::move(completion)}});
    }
    // pump finds the queue empty and clears pumping_ under this same lock, so a request queued
    // here is either picked up by the running job or starts another.
    if (pumping_) return;
    pumping_ = true;
    dispatch_.background(QoS::userInitiated, lifetime_.guard([this] { pump(); }));
}

// Takes requests in order, up to kAtOnce entries a round: six waiting make a group of four and one
// of two. askedMutex_ is released before the capture, so requests that arrive meanwhile are found
// on the next round.
void X11ScreenCapture::pump() {
    for (;;) {
        std::vector<Asked> group;
        {
            std::lock_guard lock(askedMutex_);
            while (!asked_.empty() && group.size() < static_cast<std::size_t>(kAtOnce)) {
                group.push_back(std::move(asked_.front()));
                asked_.pop_front();
            }
            if (group.empty()) {
                pumping_ = false;
                break;
            }
        }
        std::vector<std::optional<Image>> images = captureGroup(group);
        // images[i] belongs to group[i]. Each completion joined to that entry gets the same
        // result, nullopt included, so a failed capture is answered too.
        for (std::size_t i = 0; i < group.size(); ++i)
            for (auto& completion : group[i].completions)
                dispatch_.async(
                    [completion = std::move(completion), image = images[i]] { completion(image); });
    }
    // The segment is as large as the largest window read; the end of a burst lets it go
    // instead of keeping that much for the idle hours that follow.
    std::lock_guard lock(mutex_);
    // pumping_ is already false here, so another job may have started; the lock keeps the segment
    // from going while that job reads through it.
    dropSegment();
}

// Asks for one parent per round trip. For a client inside a frame on the root, the first reply
// names the frame and the second names the root, so the frame is returned. A window that has gone,
// or eight levels without meeting the root, gives XCB_NONE.
xcb_window_t X11ScreenCapture::frameOf(xcb_window_t client) {
    X11Connection& conn = clients_.connection();
    xcb_window_t w = client;
    // Up to the child of the root: the window manager's frame (or the client itself).
    for (int depth = 0; depth < 8; ++depth) {
        auto tree = conn.reply(xcb_query_tree_reply, xcb_query_tree(conn.xcb(), w));
        if (!tree) return XCB_NONE;
        if (tree->parent == conn.root() || tree->parent == XCB_NONE) return w;
        w = tree->parent;
    }
    return XCB_NONE;
}

// The redirection comes last, after every check, so nullopt means there is nothing to undo. A
// frame returned from here has to be passed to unredirect.
std::optional<xcb_window_t> X11ScreenCapture::redirect(xcb_window_t client) {
    X11Connection& conn = clients_.connection();
    // The client itself must be shown: while the window manager puts a window
    // away, its frame may still be mapped around nothing.
    auto own =
        conn.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(conn.xcb(), client));
    if (!own || own->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    const xcb_window_t frame = frameOf(client);
    if (frame == XCB_NONE) return std::nullopt;
    auto geometry = conn.reply(xcb_get_geometry_reply, xcb_get_geometry(conn.xcb(), frame));
    auto root = conn.reply(xcb_get_geometry_reply, xcb_get_geometry(conn.xcb(), conn.root()));
    if (!geometry || !root) return std::nullopt;
    // X geometry leaves the border out, but the named pixmap includes it on both sides: a width of
    // 100 with a border of 2 counts as 104.
    const int border = 2 * geometry->border_width;
    if (tooLarge(geometry->width + border, geometry->height + border, root->width, root->height))
        return std::nullopt;
    auto cookie =
        xcb_composite_redirect_window_checked(conn.xcb(), frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    if (conn.check(cookie) != 0) return std::nullopt;
    return frame;
}

void X11ScreenCapture::unredirect(xcb_window_t frame) {
    // Unchecked: a frame that has gone meanwhile took its redirection with it.
    xcb_composite_unredirect_window(clients_.connection().xcb(), frame,
                                    XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // No reply is awaited here, so without the flush the request could stay in the output buffer
    // while the server kept the pixmap.
    clients_.connection().flush();
}

// The map state is asked again because the settling time has passed since redirect, and the client
// may have been unmapped in between. On success the caller owns the pixmap. Depths other than 24
// and 32 are refused because read counts four bytes per pixel.
std::optional<X11ScreenCapture::Named> X11ScreenCapture::name(xcb_window_t client,
                                                              xcb_window_t frame) {
    X11Connection& conn = clients_.connection();
    auto own =
        conn.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(conn.xcb(), client));
    if (!own || own->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    xcb_pixmap_t pixmap = xcb_generate_id(conn.xcb());
    auto cookie = xcb_composite_name_window_pixmap_checked(conn.xcb(), frame, pixmap);
    if (conn.check(cookie) != 0) return std::nullopt;
    // The size is taken from the pixmap itself, so it fits the pixels even if the window was
    // resized after redirect measured the frame.
    auto geometry = conn.reply(xcb_get_geometry_reply, xcb_get_geometry(conn.xcb(), pixmap));
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) {
        xcb_free_pixmap(conn.xcb(), pixmap);
        return std::nullopt;
    }
    return Named{pixmap, geometry->width, geometry->height};
}

// Reads through the shared segment when there is one, otherwise over the connection, and finish
// makes the image from either. Called with mutex_ held, as the segment is shared between calls. An
// 800 × 600 pixmap needs 1,920,000 bytes.
std::optional<Image> X11ScreenCapture::read(const Named& n, int width, int height) {
    X11Connection& conn = clients_.connection();
    const std::size_t size = static_cast<std::size_t>(n.width) * n.height * 4;
    if (size == 0) return std::nullopt;
    // The pixels as the server gave them, then scaled or copied out with an opaque alpha.
    auto finish = [&](const void* data) -> Image {
        const auto* words = static_cast<const std::uint32_t*>(data);
        if (width > 0 && height > 0 && (width != n.width || height != n.height))
            return scale(words, n.width, n.height, width, height);
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(size / 4);
        // A depth 24 pixmap has no alpha in its top byte, so it is set here: 0x00336699 becomes
        // 0xFF336699.
        for (std::size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = words[i] | 0xFF000000u;
        return Image{n.width, n.height, std::move(pixels)};
    };
    if (conn.extensions().shm) {
        // The segment only grows within a burst: a smaller window reuses it, and a larger one
        // replaces it.
        if (shmSize_ < size) {
            dropSegment();
            shmId_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            if (shmId_ >= 0) {
                shmAddress_ = shmat(shmId_, nullptr, 0);
                if (shmAddress_ == reinterpret_cast<void*>(-1)) shmAddress_ = nullptr;
                if (shmAddress_) {
                    shmSegment_ = xcb_generate_id(conn.xcb());
                    xcb_shm_attach(conn.xcb(), shmSegment_, static_cast<std::uint32_t>(shmId_), 0);
                    shmSize_ = size;
                }
                // Removed now, freed once both sides detach.
                shmctl(shmId_, IPC_RMID, nullptr);
            }
        }
        // Null here means that shmget or shmat failed, and the plain request below takes over.
        if (shmAddress_) {
            auto r = conn.reply(
                xcb_shm_get_image_reply,
                xcb_shm_get_image(conn.xcb(), n.pixmap, 0, 0, static_cast<std::uint16_t>(n.width),
                                  static_cast<std::uint16_t>(n.height), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment_, 0));
            if (!r) return std::nullopt;
            return finish(shmAddress_);
        }
    }
    auto r = conn.reply(xcb_get_image_reply,
                        xcb_get_image(conn.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, n.pixmap, 0, 0,
                                      static_cast<std::uint16_t>(n.width),
                                      static_cast<std::uint16_t>(n.height), ~0u));
    // finish reads size bytes with no bound of its own, so a shorter reply must be turned away
    // first.
    if (!r || static_cast<std::size_t>(xcb_get_image_data_length(r.get())) < size)
        return std::nullopt;
    return finish(xcb_get_image_data(r.get()));
}

// A group of one, without the queue or a completion. captureGroup returns one entry per request,
// so front() exists even when the capture failed.
std::optional<Image> X11ScreenCapture::capture(std::uint32_t windowID, int width, int height) {
    return captureGroup({Asked{windowID, width, height, {}}}).front();
}

// The result has the group's length and order, with nullopt where a window could not be
// redirected, named or read. mutex_ is held from the first redirect to the last unredirect, so two
// groups cannot overlap.
std::vector<std::optional<Image>> X11ScreenCapture::captureGroup(const std::vector<Asked>& group) {
    std::vector<std::optional<Image>> images(group.size());
    if (!available_) return images;
    std::lock_guard lock(mutex_);
    std::vector<std::optional<xcb_window_t>> frames;
    int redirected = 0;
    for (const Asked& a : group) {
        frames.push_back(redirect(a.window));
        if (frames.back()) ++redirected;
    }
    // With no frame redirected the wait is skipped. Otherwise one wait serves the group: four
    // windows at 0.05 s cost 0.05 s, not 0.2 s.
    if (redirected == 0) return images;
    mostRedirected_ = std::max(mostRedirected_, redirected);
    // Until the clients have repainted what was covered before the redirection.
    if (settle_ > 0) dispatch_.sleep(settle_);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!frames[i]) continue;
        // Both sides must be given for scaling: a request for 300 × 0 is read at the window's own
        // size.
        const bool sized = group[i].width > 0 && group[i].height > 0;
        if (auto named = name(group[i].window, *frames[i])) {
            images[i] = read(*named, sized ? group[i].width : 0, sized ? group[i].height : 0);
            xcb_free_pixmap(clients_.connection().xcb(), named->pixmap);
        }
        // Reached also when naming or reading failed, so each successful redirect is paired with
        // an unredirect.
        unredirect(*frames[i]);
    }
    return images;
}

Image X11ScreenCapture::scale(const Image& source, int width, int height) {
    return scale(source.pixels->data(), source.width, source.height, width, height);
}

Image X11ScreenCapture::scale(const std::uint32_t* pixels, int sourceWidth, int sourceHeight,
                              int width, int height) {
    return ImageScaling::scaled(pixels, sourceWidth, sourceHeight, width, height, true);
}

}  // namespace pennik
