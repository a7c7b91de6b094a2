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

X11ScreenCapture::X11ScreenCapture(X11Clients& clients, X11Watcher& watcher, Dispatch& dispatch)
    : clients_(clients),
      dispatch_(dispatch),
      available_(clients.connection().extensions().composite) {
    X11Connection& conn = clients_.connection();
    if (!available_) return;
    xcb_composite_redirect_subwindows(conn.xcb(), conn.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    conn.flush();
    // A pixmap for every window as it appears, so that one that is put away
    // before it was ever captured still has an image.
    X11Watcher::Listener l;
    l.created = lifetime_.guard([this](const X11Client& c) {
        if (!c.viewable) return;
        const xcb_window_t window = c.window;
        dispatch_.background(QoS::utility, [this, window] {
            std::lock_guard lock(mutex_);
            Named& n = named_[window];
            if (n.pixmap == XCB_NONE && !name(window, n)) named_.erase(window);
        });
    });
    l.destroyed = lifetime_.guard([this](const X11Client& c) { forget(c.window); });
    watcher.addListener(std::move(l));
}

X11ScreenCapture::~X11ScreenCapture() {
    X11Connection& conn = clients_.connection();
    std::lock_guard lock(mutex_);
    for (auto& [w, n] : named_)
        if (n.pixmap != XCB_NONE) xcb_free_pixmap(conn.xcb(), n.pixmap);
    dropSegment();
    conn.flush();
}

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

void X11ScreenCapture::getShareableContent(
    bool excludeDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) {
    X11Clients& clients = clients_;
    Dispatch& dispatch = dispatch_;
    const bool available = available_;
    dispatch.background(QoS::userInitiated, [&clients, &dispatch, available, excludeDesktopWindows,
                                             onScreenWindowsOnly, completion] {
        std::optional<std::vector<ShareableWindow>> out;
        X11RootState root;
        auto all = available ? clients.frontToBack(&root) : std::nullopt;
        if (all) {
            out.emplace();
            for (const X11Client& c : *all) {
                if (excludeDesktopWindows && c.type == X11WindowType::desktop) continue;
                if (onScreenWindowsOnly &&
                    !(c.viewable && !c.hidden && X11Clients::onDesktop(c, root.currentDesktop)))
                    continue;
                out->push_back(ShareableWindow{c.window, c.frame});
            }
        }
        dispatch.async([completion, out = std::move(out)] { completion(out); });
    });
}

void X11ScreenCapture::captureImage(std::uint32_t windowID, const CaptureConfiguration& config,
                                    std::function<void(std::optional<Image>)> completion) {
    Dispatch& dispatch = dispatch_;
    queued_.fetch_add(1);
    auto job = lifetime_.guard([this, windowID, config, &dispatch, completion] {
        auto image = capture(windowID, config.width, config.height);
        // The segment is as large as the largest window read; the last capture of a burst
        // lets it go instead of keeping that much for the idle hours that follow.
        if (queued_.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex_);
            if (queued_.load() == 0) dropSegment();
        }
        dispatch.async([completion, image = std::move(image)] { completion(image); });
    });
    dispatch.background(QoS::userInitiated, job);
}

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

bool X11ScreenCapture::name(xcb_window_t client, Named& named) {
    X11Connection& conn = clients_.connection();
    // The client itself must be shown: while the window manager puts a window
    // away, its frame may still be mapped around nothing.
    auto own =
        conn.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(conn.xcb(), client));
    if (!own || own->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    xcb_window_t frame = frameOf(client);
    if (frame == XCB_NONE) return false;
    auto attributes =
        conn.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(conn.xcb(), frame));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    xcb_pixmap_t pixmap = xcb_generate_id(conn.xcb());
    auto cookie = xcb_composite_name_window_pixmap_checked(conn.xcb(), frame, pixmap);
    if (conn.check(cookie) != 0) return false;
    auto geometry = conn.reply(xcb_get_geometry_reply, xcb_get_geometry(conn.xcb(), pixmap));
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) {
        xcb_free_pixmap(conn.xcb(), pixmap);
        return false;
    }
    if (named.pixmap != XCB_NONE) xcb_free_pixmap(conn.xcb(), named.pixmap);
    named = Named{frame, pixmap, geometry->width, geometry->height};
    return true;
}

void X11ScreenCapture::forget(xcb_window_t client) {
    std::lock_guard lock(mutex_);
    auto it = named_.find(client);
    if (it == named_.end()) return;
    if (it->second.pixmap != XCB_NONE) {
        xcb_free_pixmap(clients_.connection().xcb(), it->second.pixmap);
        clients_.connection().flush();
    }
    named_.erase(it);
    kept_.erase(client);
    keptOrder_.remove(client);
}

void X11ScreenCapture::keepWithin(int width, int height) {
    std::lock_guard lock(mutex_);
    keptWidth_ = std::max(1, width);
    keptHeight_ = std::max(1, height);
}

void X11ScreenCapture::keep(xcb_window_t client, const Image& image) {
    keptOrder_.remove(client);
    keptOrder_.push_front(client);
    // Kept no bigger than a thumbnail is ever drawn.
    const double f = std::min({1.0, static_cast<double>(keptWidth_) / image.width,
                               static_cast<double>(keptHeight_) / image.height});
    if (f < 1) {
        kept_[client] = scale(image, std::max(1, static_cast<int>(std::ceil(image.width * f))),
                              std::max(1, static_cast<int>(std::ceil(image.height * f))));
    } else {
        kept_[client] = image;
    }
    while (keptOrder_.size() > kMaxKept) {
        kept_.erase(keptOrder_.back());
        keptOrder_.pop_back();
    }
}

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
        for (std::size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = words[i] | 0xFF000000u;
        return Image{n.width, n.height, std::move(pixels)};
    };
    if (conn.extensions().shm) {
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
    if (!r || static_cast<std::size_t>(xcb_get_image_data_length(r.get())) < size)
        return std::nullopt;
    return finish(xcb_get_image_data(r.get()));
}

std::optional<Image> X11ScreenCapture::capture(std::uint32_t windowID, int width, int height) {
    if (!available_) return std::nullopt;
    const bool sized = width > 0 && height > 0;
    std::lock_guard lock(mutex_);
    Named& n = named_[windowID];
    // A mapped window gets a fresh pixmap (its size may have changed).
    if (!name(windowID, n)) {
        std::optional<Image> last;
        if (auto kept = kept_.find(windowID); kept != kept_.end())
            last = kept->second;
        else if (n.pixmap != XCB_NONE)
            last = read(n, 0, 0);
        else
            named_.erase(windowID);
        if (!last || !sized || (last->width == width && last->height == height)) return last;
        return scale(*last, width, height);
    }
    auto image = read(n, sized ? width : 0, sized ? height : 0);
    if (image) keep(windowID, *image);
    return image;
}

Image X11ScreenCapture::scale(const Image& source, int width, int height) {
    return scale(source.pixels->data(), source.width, source.height, width, height);
}

Image X11ScreenCapture::scale(const std::uint32_t* pixels, int sourceWidth, int sourceHeight,
                              int width, int height) {
    return ImageScaling::scaled(pixels, sourceWidth, sourceHeight, width, height, true);
}

}  // namespace pennik
