// Window images through Composite: a covered window shows its own pixels,
// a minimised one keeps its last image, sizes are as asked.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/x11/X11Backend.h"

namespace pennik::x11test {
namespace {

std::uint32_t middle(const Image& image) {
    return (*image.pixels)[static_cast<std::size_t>(image.height / 2) * image.width +
                           image.width / 2] &
           0xFFFFFF;
}

// The colour on the screen itself at a point of the root window.
std::uint32_t onScreen(TestDesktop& desk, int x, int y) {
    auto r = xcb_get_image_reply(
        desk.xcb(),
        xcb_get_image(desk.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, desk.root(),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    std::uint32_t p = 0;
    if (r && xcb_get_image_data_length(r) >= 4) std::memcpy(&p, xcb_get_image_data(r), 4);
    free(r);
    return p & 0xFFFFFF;
}

bool sharedSegmentMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/SYSV") != std::string::npos) return true;
    return false;
}

TEST(X11ScreenCapture, CoveredAndMinimisedWindowsShowTheirOwnPixels) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(b.capture->preflightAccess());
    TestClient white(b.desk, {"--title", "흰 창", "--size", "400x300"});
    ASSERT_TRUE(white.ready());
    ChildProcess red({"xterm", "-bg", "red", "-geometry", "80x30", "-e", "sleep", "100"}, {});
    xcb_window_t cover = XCB_NONE;
    ASSERT_TRUE(b.desk.waitFor(
        [&] {
            for (xcb_window_t w : b.desk.clientList())
                if (b.desk.cardinals(w, "_NET_WM_PID") ==
                    std::vector<std::uint32_t>{static_cast<std::uint32_t>(red.pid())})
                    cover = w;
            return cover != XCB_NONE;
        },
        10));
    // Put the red terminal over the white window's middle.
    auto whiteFrame = b.clients->read(white.window())->content;
    const int cx = static_cast<int>(whiteFrame.midX()), cy = static_cast<int>(whiteFrame.midY());
    const std::uint32_t to[] = {static_cast<std::uint32_t>(cx - 100),
                                static_cast<std::uint32_t>(cy - 100)};
    xcb_configure_window(b.desk.xcb(), cover, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    b.desk.sync();
    ASSERT_TRUE(b.desk.waitFor([&] { return onScreen(b.desk, cx, cy) == 0xFF0000; }, 3));

    auto image = b.capture->capture(white.window(), 0, 0);
    ASSERT_TRUE(image);
    auto frame = b.clients->read(white.window())->frame;
    EXPECT_EQ(image->width, static_cast<int>(frame.width()));
    EXPECT_EQ(image->height, static_cast<int>(frame.height()));
    // The client area's middle: the frame's title bar is above it.
    const auto content = b.clients->read(white.window())->content;
    const std::size_t at = static_cast<std::size_t>(content.midY() - frame.minY()) * image->width +
                           static_cast<std::size_t>(content.midX() - frame.minX());
    EXPECT_EQ((*image->pixels)[at] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ((*image->pixels)[at] >> 24, 0xFFu);

    // The copy kept for unmapped windows is no larger than the box it is told.
    b.capture->keepWithin(50, 40);
    ASSERT_TRUE(b.capture->capture(white.window(), 0, 0));

    // Minimised: unmapped, the last image is still there.
    b.actions->minimize(white.window());
    ASSERT_TRUE(b.desk.waitFor(
        [&] {
            auto c = b.clients->read(white.window());
            return c && !c->viewable;
        },
        3));
    auto small = b.capture->capture(white.window(), 0, 0);
    ASSERT_TRUE(small);
    EXPECT_LE(small->width, 50);
    EXPECT_LE(small->height, 40);
    EXPECT_TRUE(small->width == 50 || small->height == 40);
    auto kept = b.capture->capture(white.window(), 200, 150);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width, 200);
    EXPECT_EQ(kept->height, 150);
    EXPECT_EQ(middle(*kept), 0xFFFFFFu);

    // The direct reads above went through the segment, where the server offers one.
    if (b.conn->extensions().shm) {
        EXPECT_TRUE(sharedSegmentMapped());
    }
    // Through the seam, completing on the main thread.
    std::optional<std::optional<Image>> done;
    CaptureConfiguration config;
    config.width = 100;
    config.height = 80;
    b.capture->captureImage(white.window(), config, [&](std::optional<Image> i) {
        EXPECT_TRUE(b.dispatch.isMainThread());
        done = std::move(i);
    });
    ASSERT_TRUE(b.until([&] { return done.has_value(); }));
    ASSERT_TRUE(*done);
    EXPECT_EQ((*done)->width, 100);
    // The burst is over: its shared-memory segment is gone from this process.
    EXPECT_FALSE(sharedSegmentMapped());

    // A window that never was has no image.
    EXPECT_FALSE(b.capture->capture(0x7FFFFFF0u, 0, 0));
}

TEST(X11ScreenCapture, ShrinkingAveragesAndKeepsTheEdges) {
    // Left half black, right half white, 8 × 2 down to 4 × 1.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) pixels->push_back(x < 4 ? 0xFF000000u : 0xFFFFFFFFu);
    Image image{8, 2, pixels};
    Image small = X11ScreenCapture::scale(image, 4, 1);
    ASSERT_EQ(small.pixels->size(), 4u);
    EXPECT_EQ((*small.pixels)[0], 0xFF000000u);
    EXPECT_EQ((*small.pixels)[3], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace pennik::x11test
