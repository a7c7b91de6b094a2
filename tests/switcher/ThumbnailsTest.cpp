/*
 * Drives a thumbnail service over a simulated desktop and checks which windows it captures, when
 * it does so, how large the images are and which of them stay in the cache. The fixture puts each
 * test window both in the simulator and in the window store, then a test calls refresh or
 * noteFocus and advances the simulated clock. Work moves from a content query to per-window
 * captures and then to the image cache, after which onImage records the id in reported. Nothing is
 * observable until the dispatcher runs, so each test settles or steps the clock before it looks at
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "desktop/ImageCache.h"
#include "platform/sim/SimDesktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "switcher/Thumbnails.h"
#include "tests/windows/WindowStoreSeed.h"
#include "windows/MacDesktop.h"
#include "windows/WindowStore.h"

namespace pennik {
namespace {

// A desktop with screen recording granted, a store whose items the test sets,
// and the service on top.
class ThumbnailsTest : public ::testing::Test {
  protected:
    // Declaration order matters here: later members are built from earlier ones and are destroyed
    // first, so the service goes before the desktop, cache and simulator it was built on.
    SimDesktop sim;
    MacPlatform platform{sim.platform()};
    Prefs prefs{sim.defaults()};
    AppLog appLog{sim.log()};
    ImageCache images;
    MacDesktop desktop{platform, prefs, appLog, images};
    WindowStore& store = desktop.store();
    // Held by pointer so that a test can destroy the service while its work is still pending and
    // the rest of the fixture lives on.
    std::unique_ptr<Thumbnails> thumbs =
        std::make_unique<Thumbnails>(platform.capture, platform.dispatch, desktop, images);
    SimApp& app = sim.launch({.name = "Viewer"});
    std::vector<std::uint32_t> reported;

    ThumbnailsTest() {
        sim.settings.screenRecording = true;
        thumbs->onImage = [this](std::uint32_t id, const Image& image) {
            auto stored = images.get(id);  // stored before the call
            ASSERT_TRUE(stored);
            // Compares the pointers, not the pixel values: the cached image and the reported one
            // must share a single buffer. A failed lookup above returns early, so an id reaches
            // reported only if its image was already cached.
            EXPECT_EQ(stored->pixels, image.pixels);
            reported.push_back(id);
        };
    }
    // Queued work runs out here, while the fixture's members still exist for its callbacks to use.
    void TearDown() override { sim.dispatch().drain(); }

    SimScreenCapture& capture() { return sim.capture(); }
    void settle() { sim.dispatch().runUntilIdle(); }

    // A window on the desktop and in the store.
    WindowId window(double w, double h, WindowId id = 0) {
        SimWindowSpec spec;
        spec.bounds = Rect(50, 50, w, h);
        spec.id = id;
        // The id returned by the simulator keys the store item, because most tests leave id at 0
        // and still need distinct windows.
        WindowId made = sim.open(app, spec);
        WindowStoreSeed::put(store, WindowItem{made, app.pid(), "", Size{w, h}, false, nullptr});
        return made;
    }
    // Ids in the order the captures were requested. A capture that fails is listed too, so this
    // counts attempts, not images.
    std::vector<std::uint32_t> captured() {
        std::vector<std::uint32_t> ids;
        for (const auto& r : sim.capture().requests) ids.push_back(r.windowID);
        return ids;
    }
};

TEST_F(ThumbnailsTest, NothingWithoutIdsOrPermission) {
    const WindowId a = window(800, 600);
    thumbs->refresh({});
    settle();
    EXPECT_EQ(capture().contentRequests, 0);

    sim.settings.screenRecording = false;
    thumbs->refresh({a});
    thumbs->noteFocus(a);
    settle();
    EXPECT_EQ(capture().contentRequests, 0);
    EXPECT_TRUE(captured().empty());

    // Withdrawn between the focus report and its capture.
    sim.settings.screenRecording = true;
    // The focus capture waits a second, so at half a second it is still pending when permission
    // goes. Permission must therefore be checked again when the wait ends, not only when focus is
    // noted.
    thumbs->noteFocus(a);
    sim.dispatch().runFor(0.5);
    sim.settings.screenRecording = false;
    settle();
    EXPECT_EQ(capture().contentRequests, 0);
    EXPECT_EQ(images.size(), 0u);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ThumbnailsTest, OneQueryAndTheOfferedWideEnoughWindowsInOrder) {
    const WindowId plain = window(800, 600);
    const WindowId hidden = window(800, 600);
    const WindowId thin = window(1, 600);
    const WindowId flat = window(600, 1);
    // At 1.5 by 1.5 this window is still captured, while a side of exactly 1 rules out thin and
    // flat.
    const WindowId tiny = window(1.5, 1.5);
    const SpaceId other = sim.addSpace(sim.displays().front());
    SimWindowSpec elsewhere;
    elsewhere.spaces = std::vector<SpaceId>{other};
    const WindowId away = sim.open(app, elsewhere);
    WindowStoreSeed::put(store, WindowItem{away, app.pid(), "", Size{800, 600}, false, nullptr});
    // Guards the test's own setup: if the window were on screen, its capture below would prove
    // nothing about other desktops.
    ASSERT_FALSE(sim.onScreen(away));
    capture().omitted.insert(hidden);
    // An id offered twice: the first entry counts.
    capture().extra = {{thin, Rect(0, 0, 800, 600)}, {plain, Rect(0, 0, 1, 1)}};

    // Neither hidden nor 9999 is among the offered windows, so both are skipped without disturbing
    // the order of the rest.
    thumbs->refresh({tiny, hidden, thin, 9999, away, flat, plain});
    settle();
    EXPECT_EQ(capture().contentRequests, 1);
    // Off-screen windows (another desktop) are offered and captured too.
    EXPECT_EQ(captured(), (std::vector<std::uint32_t>{tiny, away, plain}));
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{tiny, away, plain}));
    // Equal times show that the captures start together, none waiting for an earlier one to
    // finish.
    for (const auto& r : capture().requests) EXPECT_EQ(r.time, capture().requests[0].time);
}

TEST_F(ThumbnailsTest, CaptureSizeIsBoundedAndTheCacheKeepsTheLargestSizeATileDraws) {
    // Capture size, then the size kept at one pixel per point: the widest tile content
    // (352 points, and half a point of rounding) at the tallest thumbnail (160).
    struct Case {
        double w, h;
        int pw, ph;
        int kw, kh;
    };
    // Capture scales the longer side down to 840 and drops fractions, with a minimum of 1: 500 by
    // 1240 gives 338.7, so 338 by 840. The kept size rounds up instead: 338 * 160 / 840 is 64.4,
    // so 65 by 160. A 200 by 100 window fits both limits and is left alone.
    const std::vector<Case> cases{
        {1680, 1050, 840, 525, 256, 160}, {400, 300, 400, 300, 214, 160},
        {3000, 10, 840, 2, 353, 1},       {5000, 1.5, 840, 1, 353, 1},
        {10, 3000, 2, 840, 1, 160},       {840, 840, 840, 840, 160, 160},
        {1082, 500, 840, 388, 347, 160},  {1119, 700, 840, 525, 256, 160},
        {500, 1240, 338, 840, 65, 160},   {200, 100, 200, 100, 200, 100},
    };
    std::vector<std::uint32_t> ids;
    for (const Case& c : cases) ids.push_back(window(c.w, c.h));
    thumbs->refresh(ids);
    settle();
    // Must hold before the loop, which pairs requests, ids and cases by index.
    ASSERT_EQ(capture().requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const CaptureConfiguration& config = capture().requests[i].configuration;
        EXPECT_EQ(config.width, cases[i].pw);
        EXPECT_EQ(config.height, cases[i].ph);
        EXPECT_FALSE(config.showsCursor);
        EXPECT_TRUE(config.ignoreShadowsSingleWindow);
        const auto kept = images.get(ids[i]);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->width, cases[i].kw);
        EXPECT_EQ(kept->height, cases[i].kh);
        // Shrunk, not cropped or recoloured: the sim paints each window in one colour.
        EXPECT_EQ(kept->pixels->size(), static_cast<std::size_t>(cases[i].kw * cases[i].kh));
        EXPECT_EQ(kept->pixels->front(), sim.capture().colourOf(ids[i]));
        EXPECT_EQ(kept->pixels->back(), sim.capture().colourOf(ids[i]));
    }
    // Sizes the service should never report still give a usable configuration.
    for (Size odd : {Size{0, 0}, Size{-5, 20}, Size{1e12, 1e12}}) {
        const CaptureConfiguration config = Thumbnails::configuration(odd);
        EXPECT_GE(config.width, 1);
        EXPECT_LE(config.width, 840);
        EXPECT_GE(config.height, 1);
        EXPECT_LE(config.height, 840);
    }
}

TEST_F(ThumbnailsTest, KeptImagesFollowTheSharpestScreenAndNoTileEnlargesThem) {
    double ratio = 2;
    // Reads the local by reference, so assigning ratio later changes the next refresh without
    // setting the callback again.
    thumbs->pixelRatio = [&] { return ratio; };
    const WindowId a = window(1680, 1050);
    thumbs->refresh({a});
    settle();
    // The height limit doubles to 320 at ratio 2, and 840 * 320 / 525 gives 512.
    EXPECT_EQ(images.get(a)->width, 512);
    EXPECT_EQ(images.get(a)->height, 320);
    ratio = 1;
    thumbs->refresh({a});
    settle();
    EXPECT_EQ(images.get(a)->width, 256);

    // The largest tile area, drawn at any ratio: the image fitted into it never needs
    // more pixels than were kept.
    for (double r : {1.0, 1.25, 1.5, 2.0, 3.0})
        for (Thumbnails::Pixels image : {Thumbnails::Pixels{840, 525},
                                         {840, 1},
                                         {1, 840},
                                         {839, 839},
                                         {840, 350},
                                         {777, 123},
                                         {50, 40}}) {
            SCOPED_TRACE(testing::Message() << r << " " << image.width << "x" << image.height);
            const Thumbnails::Pixels kept = Thumbnails::keptSize(image, r);
            EXPECT_LE(kept.width, image.width);
            EXPECT_LE(kept.height, image.height);
            const double fit = std::min(352.5 / kept.width, 160.0 / kept.height);
            const bool shrunk = kept.width < image.width || kept.height < image.height;
            // An image that was small to begin with may be enlarged: 50 by 40 has a fit of 4 and
            // would be drawn 200 wide at ratio 1. The promise covers only images that lost pixels.
            if (shrunk) {
                EXPECT_LE(std::lround(kept.width * fit * r), kept.width);
                EXPECT_LE(std::lround(kept.height * fit * r), kept.height);
            }
        }
}

TEST_F(ThumbnailsTest, ImageOfAWindowMinimisedOrGoneMeanwhileIsDropped) {
    const WindowId kept = window(800, 600);
    const WindowId minimised = window(800, 600);
    const WindowId removed = window(800, 600);
    thumbs->refresh({kept, minimised, removed});
    // Steps of 5 ms stop once all three captures are requested but before their images are
    // delivered. The count of 100 keeps a missing request from looping forever.
    for (int i = 0; i < 100 && capture().requests.size() < 3; ++i) sim.dispatch().runFor(0.005);
    ASSERT_EQ(capture().requests.size(), 3u);
    WindowStoreSeed::setMinimized(store, minimised);
    WindowStoreSeed::erase(store, removed);
    settle();
    EXPECT_EQ(reported, std::vector<std::uint32_t>{kept});
    EXPECT_TRUE(images.contains(kept));
    EXPECT_FALSE(images.contains(minimised));
    EXPECT_FALSE(images.contains(removed));
}

TEST_F(ThumbnailsTest, FocusReportsWithinASecondCaptureOnlyTheLast) {
    window(800, 600, 5);
    window(800, 600, 6);
    thumbs->noteFocus(5);
    sim.dispatch().runFor(0.5);
    thumbs->noteFocus(6);
    // The wait restarts from this second report. With focus noted at 0 and 0.5, nothing may happen
    // by 1.499, and the query must have gone out by 1.501.
    const double second = sim.dispatch().now();
    sim.dispatch().runFor(0.999);
    EXPECT_EQ(capture().contentRequests, 0);
    sim.dispatch().runFor(0.002);
    EXPECT_EQ(capture().contentRequests, 1);
    settle();
    EXPECT_EQ(captured(), std::vector<std::uint32_t>{6});
    // The capture follows the content query's answer, hence the added latency.
    EXPECT_NEAR(capture().requests[0].time, second + 1 + capture().contentLatency, 1e-9);
    EXPECT_EQ(reported, std::vector<std::uint32_t>{6});
}

TEST_F(ThumbnailsTest, RefreshedOftenEachWindowHoldsOneImageAtTheKeptSize) {
    // As a day of switching does: every opening captures the windows again, and each
    // replaced image must be let go, the new one kept at the size a tile draws it.
    const std::vector<std::uint32_t> ids{window(1680, 1050), window(800, 600), window(300, 200)};
    // Weak pointers observe the buffers without keeping them alive. Of the 90 recorded over 30
    // rounds, only the last round's 3 may survive.
    std::vector<std::weak_ptr<const std::vector<std::uint32_t>>> seen;
    for (int round = 0; round < 30; ++round) {
        thumbs->refresh(ids);
        settle();
        for (std::uint32_t id : ids) seen.push_back(images.get(id)->pixels);
    }
    EXPECT_EQ(images.size(), ids.size());
    std::size_t alive = 0;
    for (const auto& weak : seen) alive += weak.expired() ? 0 : 1;
    EXPECT_EQ(alive, ids.size());
    for (std::uint32_t id : ids) {
        const auto image = images.get(id);
        // Applying the size rule to an already kept image must change nothing: 300 by 200 becomes
        // 240 by 160 and then stays there.
        const Thumbnails::Pixels kept =
            Thumbnails::keptSize(Thumbnails::Pixels{image->width, image->height}, 1);
        EXPECT_EQ(kept, (Thumbnails::Pixels{image->width, image->height}));
        EXPECT_LE(image->height, 160);
    }
}

TEST_F(ThumbnailsTest, FailuresKeepThePreviousImage) {
    const WindowId a = window(800, 600);
    thumbs->refresh({a});
    settle();
    ASSERT_TRUE(images.contains(a));
    const auto before = images.get(a)->pixels;

    capture().failing.insert(a);
    thumbs->refresh({a});
    settle();
    // The second attempt was made and failed, so the unchanged buffer below is not the result of a
    // skipped capture.
    EXPECT_EQ(captured().size(), 2u);
    EXPECT_EQ(images.get(a)->pixels, before);

    capture().failing.clear();
    capture().contentFails = true;
    thumbs->refresh({a});
    settle();
    EXPECT_EQ(capture().contentRequests, 3);
    // A failed content query ends the refresh before any capture, so the count stays at 2 while
    // the queries reach 3.
    EXPECT_EQ(captured().size(), 2u);
    EXPECT_EQ(images.get(a)->pixels, before);
    EXPECT_EQ(reported, std::vector<std::uint32_t>{a});
}

TEST_F(ThumbnailsTest, LateCompletionsAfterTheServiceIsGoneDoNothing) {
    const WindowId a = window(800, 600);
    thumbs->refresh({a});
    thumbs->noteFocus(a);
    while (capture().requests.empty()) sim.dispatch().runFor(0.005);
    // Destroyed with one capture in flight and the focus wait still running. The later count of 1
    // shows that the focus capture never started, and the empty cache that the finished one was
    // discarded.
    thumbs.reset();
    settle();
    EXPECT_EQ(captured().size(), 1u);
    EXPECT_FALSE(images.contains(a));
    EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace pennik
