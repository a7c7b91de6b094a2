#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/ScreenCapture.h"
#include "platform/x11/X11ClientModel.h"
#include "platform/x11/X11Clients.h"

namespace pennik {

// Window images through Composite. A window is redirected (automatically, so the server still
// draws the screen) only while it is being captured, and its image is read from the pixmap
// named for its frame, over shared memory when the server offers it (one segment, kept while
// a burst of captures runs). That pixmap holds the window's own pixels even where other
// windows cover it.
//
// Redirection costs the server a pixmap as large as the window (memory its allocator keeps
// once it has grown for it) and a copy to the screen at every drawing, so it lasts only for
// the capture: the program keeps each window's thumbnail, and that suffices until the next
// capture. Captures are taken on one background job, a few windows at a time, so the server
// never holds more than a few windows' pixmaps for the program: a window redirected anew has
// only what was on screen in its pixmap until its client repaints the parts that were
// covered, so each group is redirected, read a moment later, and let go. A window asked for
// again while it waits is captured once for both. A window far larger than the screen is never
// redirected (its pixmap alone could take gigabytes): it has no image, and its tile shows the
// application's icon.
//
// An unmapped window (minimised, another desktop, show-desktop) has no image either: the
// window manager has unmapped the client inside its frame, so its pixmap would show an empty
// frame, and the caller keeps the last image it had. Images are scaled to the size asked for
// with pixman. Preflight: Composite is there (nothing needs granting on X11).
class X11ScreenCapture : public ScreenCapture {
  public:
    // A redirected window is read this long after its redirection.
    static constexpr double kSettle = 0.05;
    // Windows redirected at the same time, at most.
    static constexpr int kAtOnce = 4;

    // `settle`: how long after its redirection a window is read.
    // The windows it offers are the model's, as the server's events keep them.
    X11ScreenCapture(X11Clients& clients, X11ClientModel& model, Dispatch& dispatch,
                     double settle = kSettle);
    ~X11ScreenCapture() override;

    bool preflightAccess() override;
    bool requestAccess() override;
    // Main thread. A window's frame is its size with the window manager's frame around it,
    // at the origin: its place on the screen is not kept, nothing asks for it.
    void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<std::vector<ShareableWindow>>)> completion) override;
    void captureImage(std::uint32_t windowID, const CaptureConfiguration& configuration,
                      std::function<void(std::optional<Image>)> completion) override;

    // The capture itself, on the calling background job (it waits for the window's client).
    std::optional<Image> capture(std::uint32_t windowID, int width, int height);
    // The most windows redirected at the same time so far, for tests. Any thread.
    int mostRedirected();

    // Whether a window of this many pixels (border included) is too large to redirect on a
    // screen (the root window) of that many: more than twice as wide or as tall.
    static bool tooLarge(int width, int height, int rootWidth, int rootHeight);

    // Scale a BGRX image to width × height: exact 2 × 2 averages down to
    // less than twice the target, then bilinear; the result is opaque.
    static Image scale(const Image& source, int width, int height);
    static Image scale(const std::uint32_t* pixels, int sourceWidth, int sourceHeight, int width,
                       int height);

  private:
    struct Asked {
        xcb_window_t window = XCB_NONE;
        int width = 0, height = 0;  // 0: as large as the window
        std::vector<std::function<void(std::optional<Image>)>> completions;
    };
    // One group of windows: redirected, read after the settling time, let go.
    std::vector<std::optional<Image>> captureGroup(const std::vector<Asked>& group);
    void pump();  // the background job: groups until nothing waits
    struct Named {
        xcb_pixmap_t pixmap = XCB_NONE;
        int width = 0, height = 0;
    };
    xcb_window_t frameOf(xcb_window_t client);
    // Under the mutex: the client's frame, redirected; nothing when the client is not shown
    // or is too large.
    std::optional<xcb_window_t> redirect(xcb_window_t client);
    void unredirect(xcb_window_t frame);
    // Under the mutex: a pixmap of the frame while the client is shown; free it after use.
    std::optional<Named> name(xcb_window_t client, xcb_window_t frame);
    // The pixmap's pixels, scaled to width × height unless those are 0.
    std::optional<Image> read(const Named& named, int width, int height);
    void dropSegment();  // under the mutex

    X11Clients& clients_;
    X11ClientModel& model_;
    Dispatch& dispatch_;
    const bool available_;
    const double settle_;
    std::mutex mutex_;  // one group at a time; guards the segment and its use
    int mostRedirected_ = 0;
    std::mutex askedMutex_;  // guards the two below
    std::deque<Asked> asked_;
    bool pumping_ = false;
    std::uint32_t shmSegment_ = 0;
    int shmId_ = -1;
    void* shmAddress_ = nullptr;
    std::size_t shmSize_ = 0;
    Lifetime lifetime_;
};

}  // namespace pennik
