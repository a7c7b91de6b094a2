#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>

#include "platform/ScreenCapture.h"
#include "platform/x11/X11Watcher.h"

namespace pennik {

// Window images through Composite: every top-level window is redirected
// (automatically, so the server still draws the screen), and a window's
// image is read from the pixmap named for its frame, over shared memory when
// the server offers it (one segment, kept while a burst of captures runs).
// That pixmap holds the window's own pixels even where other windows cover
// it. Once a window is unmapped (minimised, another
// desktop, show-desktop) the window manager has already unmapped the client
// inside its frame, so the pixmap shows an empty frame: the last image
// captured while it was shown is kept instead (for the most recent
// kMaxKept windows), and only a window never captured falls back to its
// pixmap. Images are scaled to the size asked for with pixman.
// Preflight: Composite is there (nothing needs granting on X11).
class X11ScreenCapture : public ScreenCapture {
  public:
    X11ScreenCapture(X11Clients& clients, X11Watcher& watcher, Dispatch& dispatch);
    ~X11ScreenCapture() override;

    bool preflightAccess() override;
    bool requestAccess() override;
    void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) override;
    void captureImage(std::uint32_t windowID, const CaptureConfiguration& configuration,
                      std::function<void(std::optional<Image>)> completion) override;

    // The capture itself, on the calling thread (a background one).
    std::optional<Image> capture(std::uint32_t windowID, int width, int height);
    // The box the kept images fit in (pixels, never enlarged): as large as the program ever
    // draws a thumbnail. 840 × 840, the largest capture, until told.
    void keepWithin(int width, int height);

    // Scale a BGRX image to width × height: exact 2 × 2 averages down to
    // less than twice the target, then bilinear; the result is opaque.
    static Image scale(const Image& source, int width, int height);
    static Image scale(const std::uint32_t* pixels, int sourceWidth, int sourceHeight, int width,
                       int height);

  private:
    struct Named {
        xcb_window_t frame = XCB_NONE;
        xcb_pixmap_t pixmap = XCB_NONE;
        int width = 0, height = 0;
    };
    xcb_window_t frameOf(xcb_window_t client);
    bool name(xcb_window_t client, Named& named);  // a fresh pixmap of the frame, when mapped
    // The pixmap's pixels, scaled to width × height unless those are 0.
    std::optional<Image> read(const Named& named, int width, int height);
    void forget(xcb_window_t client);
    void dropSegment();  // under the mutex

    static constexpr std::size_t kMaxKept = 32;
    void keep(xcb_window_t client, const Image& image);

    X11Clients& clients_;
    Dispatch& dispatch_;
    const bool available_;
    std::mutex mutex_;  // guards the table, the segment and its use
    std::map<xcb_window_t, Named> named_;
    std::map<xcb_window_t, Image> kept_;  // the last image of each window captured shown
    std::list<xcb_window_t> keptOrder_;   // most recent first
    int keptWidth_ = 840, keptHeight_ = 840;
    std::uint32_t shmSegment_ = 0;
    int shmId_ = -1;
    void* shmAddress_ = nullptr;
    std::size_t shmSize_ = 0;
    std::atomic<int> queued_{0};  // captures asked for and not yet read
    Lifetime lifetime_;
};

}  // namespace pennik
