// Window images through Composite: a covered window shows its own pixels, sizes are as
// asked, and only the windows being captured are redirected, never one far larger than the
// screen; what the server reports of each window's pixmap is the judge.
#include <gtest/gtest.h>
#include <xcb/composite.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/x11/X11Backend.h"

namespace pennik::x11test {
namespace {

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

// Through the seam, as the program asks, completing on the main thread.
std::optional<Image> grab(X11Backend& b, X11ScreenCapture& capture, xcb_window_t window,
                          int width = 0, int height = 0) {
    std::optional<std::optional<Image>> done;
    CaptureConfiguration config;
    config.width = width;
    config.height = height;
    capture.captureImage(window, config, [&](std::optional<Image> i) {
        EXPECT_TRUE(b.dispatch.isMainThread());
        done = std::move(i);
    });
    EXPECT_TRUE(b.until([&] { return done.has_value(); }));
    return done ? *done : std::nullopt;
}

xcb_window_t topLevel(TestDesktop& desk, xcb_window_t w) {
    for (int depth = 0; depth < 8; ++depth) {
        auto* tree = xcb_query_tree_reply(desk.xcb(), xcb_query_tree(desk.xcb(), w), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == desk.root() || parent == XCB_NONE) return w;
        w = parent;
    }
    return XCB_NONE;
}

// Asked of the server from the test's own connection: a redirected window's pixmap is its
// own, as large as the window; any other window's is the screen's.
bool redirected(TestDesktop& desk, xcb_window_t client) {
    const xcb_window_t frame = topLevel(desk, client);
    const xcb_pixmap_t pixmap = xcb_generate_id(desk.xcb());
    auto* error = xcb_request_check(
        desk.xcb(), xcb_composite_name_window_pixmap_checked(desk.xcb(), frame, pixmap));
    if (error) {
        free(error);
        return false;
    }
    auto* pg = xcb_get_geometry_reply(desk.xcb(), xcb_get_geometry(desk.xcb(), pixmap), nullptr);
    auto* rg =
        xcb_get_geometry_reply(desk.xcb(), xcb_get_geometry(desk.xcb(), desk.root()), nullptr);
    const bool own = pg && rg && (pg->width != rg->width || pg->height != rg->height);
    free(pg);
    free(rg);
    xcb_free_pixmap(desk.xcb(), pixmap);
    desk.sync();
    return own;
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

    EXPECT_FALSE(redirected(b.desk, white.window()));
    auto image = grab(b, *b.capture, white.window());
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

    // Sized as asked; once the burst is over its shared-memory segment goes (the capture
    // thread lets it go after handing on the last image).
    auto sized = grab(b, *b.capture, white.window(), 100, 80);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->width, 100);
    EXPECT_EQ(sized->height, 80);
    EXPECT_TRUE(b.until([] { return !sharedSegmentMapped(); }));

    // Minimised: unmapped, nothing to read (its pixmap would show an empty frame), and the
    // caller keeps the image it had.
    b.actions->minimize(white.window());
    ASSERT_TRUE(b.desk.waitFor(
        [&] {
            auto c = b.clients->read(white.window());
            return c && !c->viewable;
        },
        3));
    EXPECT_FALSE(grab(b, *b.capture, white.window()));

    // A window that never was has no image.
    EXPECT_FALSE(grab(b, *b.capture, 0x7FFFFFF0u));
}

TEST(X11ScreenCapture, RedirectsOnlyWhileItCapturesAndAFewWindowsAtATime) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    std::vector<std::unique_ptr<TestClient>> windows;
    for (int i = 0; i < 7; ++i) {
        windows.push_back(std::make_unique<TestClient>(
            b.desk,
            std::vector<std::string>{"--title", "창 " + std::to_string(i), "--size", "300x200"}));
        ASSERT_TRUE(windows.back()->ready());
    }
    b.settle();
    for (const auto& w : windows) EXPECT_FALSE(redirected(b.desk, w->window()));

    // One burst, as a list's opening asks: every window has its image...
    int done = 0;
    CaptureConfiguration config;
    config.width = 60;
    config.height = 40;
    for (const auto& w : windows)
        b.capture->captureImage(w->window(), config, [&](std::optional<Image> i) {
            EXPECT_TRUE(i);
            ++done;
        });
    ASSERT_TRUE(b.until([&] { return done == static_cast<int>(windows.size()); }, 10));
    // ...no more than a few were redirected at once...
    EXPECT_GE(b.capture->mostRedirected(), 1);
    EXPECT_LE(b.capture->mostRedirected(), X11ScreenCapture::kAtOnce);
    // ...and once it is over every window is drawn straight to the screen again. (One round
    // trip on the program's connection first: its last requests are done.)
    b.conn->reply(xcb_get_input_focus_reply, xcb_get_input_focus(b.conn->xcb()));
    for (const auto& w : windows) EXPECT_FALSE(redirected(b.desk, w->window()));
}

TEST(X11ScreenCapture, AWindowFarLargerThanTheScreenIsNeverRedirected) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    // A client's override-redirect window more than twice the screen's size (clients make
    // them as large as 32767 × 32767, whose pixmap alone would take 4 GB of the server).
    xcb_connection_t* c = b.desk.xcb();
    const xcb_window_t huge = xcb_generate_id(c);
    const std::uint32_t values[] = {0x336699, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, huge, b.desk.root(), 0, 0, 4000, 3000, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, huge);
    b.desk.sync();
    EXPECT_FALSE(grab(b, *b.capture, huge, 100, 100));
    EXPECT_FALSE(redirected(b.desk, huge));
    EXPECT_EQ(b.capture->mostRedirected(), 0);
    xcb_destroy_window(c, huge);
    b.desk.sync();
}

TEST(X11ScreenCapture, TooLargeIsTwiceTheScreenInEitherDirection) {
    struct Case {
        int width, height;
        bool tooLarge;
    } cases[] = {
        {1920, 1080, false}, {3840, 2160, false},  {3841, 100, true},
        {100, 2161, true},   {32767, 32767, true}, {1, 1, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(X11ScreenCapture::tooLarge(k.width, k.height, 1920, 1080), k.tooLarge)
            << k.width << " x " << k.height;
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

TEST(X11ScreenCapture, OffersTheModelsWindowsWithTheirFrames) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    b.model->start();
    TestClient shown(b.desk, {"--title", "보이는 창", "--size", "320x200"});
    TestClient away(b.desk, {"--title", "내린 창", "--size", "300x180"});
    ASSERT_TRUE(shown.ready() && away.ready());
    b.actions->minimize(away.window());
    ASSERT_TRUE(b.until([&] {
        b.settle();
        const auto* c = b.model->find(away.window());
        return c && c->hidden && b.model->find(shown.window());
    }));
    auto offered = [&](bool onScreenOnly) {
        std::optional<std::optional<std::vector<ShareableWindow>>> done;
        b.capture->getShareableContent(true, onScreenOnly, [&](auto windows) { done = windows; });
        EXPECT_TRUE(b.until([&] { return done.has_value(); }));
        std::map<xcb_window_t, Rect> out;
        if (done && *done)
            for (const ShareableWindow& w : **done) out[w.windowID] = w.frame;
        return out;
    };
    // Every window, minimised ones too, when the caller asks for every one...
    auto all = offered(false);
    ASSERT_TRUE(all.count(shown.window()) && all.count(away.window()));
    // ...the frame around the client, as the window manager draws it...
    const X11ClientModel::Client* c = b.model->find(shown.window());
    ASSERT_TRUE(c);
    EXPECT_EQ(all[shown.window()].width(), 320 + c->extents.left + c->extents.right);
    EXPECT_EQ(all[shown.window()].height(), 200 + c->extents.top + c->extents.bottom);
    EXPECT_GT(c->extents.top, 0);  // openbox draws a title bar
    // ...and only what is on the screen when that is asked.
    auto onScreen = offered(true);
    EXPECT_TRUE(onScreen.count(shown.window()));
    EXPECT_FALSE(onScreen.count(away.window()));
}

}  // namespace
}  // namespace pennik::x11test
