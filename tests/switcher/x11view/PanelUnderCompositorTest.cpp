// The panel under a compositing manager, on the x11 tests' own desktop: a stand-in owns
// _NET_WM_CM_S0 (and, for a manager that blurs, advertises the blur property), and the test
// reads the panel window's properties and its pixels' alpha as the server has them.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QRegion>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "switcher/view/Backdrop.h"
#include "switcher/view/Compositing.h"
#include "switcher/view/QtPanel.h"

namespace pennik {
namespace {

// The replies come from malloc and belong to the caller. The deleter is a plain function pointer,
// so each use has to pass the address of free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// An X client apart from Qt's that plays the compositor and reads back what the panel did. Its
// window is never mapped; it exists because a selection needs a window as its owner. Closing the
// connection destroys that window and so gives up the selection.
struct Server {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t standIn = 0;
    explicit Server(const char* display) : c(xcb_connect(display, nullptr)) {
        if (xcb_connection_has_error(c)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        standIn = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
    }
    ~Server() {
        if (c) xcb_disconnect(c);
    }
    xcb_atom_t atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    // Tells a missing property from an empty one: nullopt for the first, an empty vector for a
    // 32-bit property with no items. A property of another format also counts as missing.
    std::optional<std::vector<std::uint32_t>> property(xcb_window_t w, xcb_atom_t p) const {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, p, XCB_ATOM_ANY, 0, 4096), nullptr),
            &std::free);
        if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return std::nullopt;
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<std::uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    // The stand-in compositor takes or leaves the screen's selection, and advertises blur.
    void composite(bool on) {
        // Passing no owner releases the selection. The flush matters in each of these setters, as
        // xcb otherwise keeps the request in its buffer.
        xcb_set_selection_owner(c, on ? standIn : XCB_NONE, atom("_NET_WM_CM_S0"),
                                XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    // As kwin's blur effect announces itself: a root window property named after the atom.
    void announceBlur(bool on) {
        // The property has no content: that it exists is the whole announcement.
        const xcb_atom_t blur = atom("_KDE_NET_WM_BLUR_BEHIND_REGION");
        if (on)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, blur, blur, 8, 0, nullptr);
        else
            xcb_delete_property(c, root, blur);
        xcb_flush(c);
    }
    void advertiseBlur(bool on) {
        const xcb_atom_t supported = atom("_NET_SUPPORTED");
        const xcb_atom_t blur = atom("_KDE_NET_WM_BLUR_BEHIND_REGION");
        // The list is read, changed and written back, so the other atoms in it survive. Erasing
        // first means that turning blur on twice still leaves a single entry.
        std::vector<std::uint32_t> list =
            property(root, supported).value_or(std::vector<std::uint32_t>{});
        std::erase(list, blur);
        if (on) list.push_back(blur);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        xcb_flush(c);
    }
    // The alpha of one pixel of a 32-bit window as the server holds it.
    std::optional<int> alphaAt(xcb_window_t w, int x, int y) const {
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        // Only a window of depth 32 stores alpha, so any other depth gives no answer.
        if (!g || g->depth != 32) return std::nullopt;
        Reply<xcb_get_image_reply_t> r(
            xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), 1, 1, 0xFFFFFFFF),
                nullptr),
            &std::free);
        // The request fails while the window is not viewable. That gives nullopt, and a caller
        // inside waitFor simply tries again.
        if (!r || xcb_get_image_data_length(r.get()) < 4) return std::nullopt;
        std::uint32_t pixel;
        std::memcpy(&pixel, xcb_get_image_data(r.get()), 4);
        // Alpha is the top byte: 0xCC336699 gives 0xCC, which is 204.
        return static_cast<int>(pixel >> 24);
    }
    bool waitFor(const std::function<bool()>& done) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // The panel lives in this same process, so its showing and painting go on only while
            // Qt's events are run here.
            QCoreApplication::processEvents();
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, 5);
        }
        return true;
    }
};

// The 400 × 200 size is repeated in the test, which works out the window's size in pixels from it.
PanelModel panelModel() {
    PanelModel model;
    model.frame = Rect(200, 300, 400, 200);
    model.contentSize = Size{400, 200};
    return model;
}

TEST(PanelUnderCompositor, OpaqueEnoughWithoutBlurBlurredWhereOfferedUnchangedWithoutCompositor) {
    // Without an X server there is neither a selection to own nor a window whose pixels could be
    // read.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X display";
    Server server(std::getenv("DISPLAY"));
    ASSERT_FALSE(xcb_connection_has_error(server.c));
    const xcb_atom_t blurProperty = server.atom("_KDE_NET_WM_BLUR_BEHIND_REGION");
    SimDesktop sim;
    Platform platform = sim.platform();
    QtPanel panel(platform.screens);

    struct Case {
        const char* what;
        bool compositor, blur, announced;
        int alpha;           // of the backdrop, away from its border
        bool blurRequested;  // the panel asks for blur behind
    };
    // One panel goes through the cases in order, so each showing must follow the server's state of
    // that moment. Either sign of blur, the entry in the supported list or the property on the
    // root, is enough, but only with a compositor. The last case shows that the panel returns to
    // its first look after it has been blurred.
    const std::vector<Case> cases{
        {"no compositor", false, false, false, Backdrop::kFill.alpha(), false},
        {"a compositor that blurs nothing", true, false, false, Backdrop::kOpaqueFill.alpha(),
         false},
        {"a compositor that blurs", true, true, false, Backdrop::kFill.alpha(), true},
        {"a compositor whose blur announces itself on the root", true, false, true,
         Backdrop::kFill.alpha(), true},
        {"a blur announced but no compositor", false, false, true, Backdrop::kFill.alpha(), false},
        {"the compositor gone again", false, false, false, Backdrop::kFill.alpha(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's state is complete before the panel is drawn and presented for this case.
        server.advertiseBlur(c.blur);
        server.announceBlur(c.announced);
        server.composite(c.compositor);
        panel.draw(panelModel());
        panel.present();
        const auto id = static_cast<xcb_window_t>(panel.window()->winId());
        const qreal ratio = panel.window()->devicePixelRatioF();
        // The server counts device pixels, so a ratio of 2 makes 800 × 400 of the 400 × 200 panel.
        const int w = static_cast<int>(400 * ratio), h = static_cast<int>(200 * ratio);
        // Declared outside the wait so that a failure can print the last alpha seen, or -1 if none
        // could be read.
        std::optional<int> alpha;
        EXPECT_TRUE(server.waitFor([&] {
            alpha = server.alphaAt(id, w / 2, h / 2);
            // Painting reaches the server some time after present, so the pixel is read again
            // until it fits. One step of difference is allowed for rounding.
            return alpha && std::abs(*alpha - c.alpha) <= 1;
        })) << "alpha "
            << alpha.value_or(-1) << ", expected " << c.alpha;
        const auto region = server.property(id, blurProperty);
        // With no blur wanted the property must be gone altogether, not left over from the case
        // before.
        EXPECT_EQ(region.has_value(), c.blurRequested);
        if (region) {
            // Each rectangle is four numbers: x, y, width and height.
            ASSERT_EQ(region->size() % 4, 0u);
            QRegion shape;
            for (std::size_t i = 0; i < region->size(); i += 4) {
                const QRect r(static_cast<int>((*region)[i]), static_cast<int>((*region)[i + 1]),
                              static_cast<int>((*region)[i + 2]),
                              static_cast<int>((*region)[i + 3]));
                EXPECT_TRUE(QRect(0, 0, w, h).contains(r)) << r.x() << "," << r.y();
                // Added as a union, so the rectangles may come in any order or overlap.
                shape += r;
            }
            // The middle and the edges' middles are blurred; the rounded corners' outside is not.
            for (const QPoint in : {QPoint(w / 2, h / 2), QPoint(0, h / 2), QPoint(w / 2, 0),
                                    QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)})
                EXPECT_TRUE(shape.contains(in)) << in.x() << "," << in.y();
            // Besides the four corner pixels, (2, 2) must stay clear: with a radius of 14 its
            // centre is 11.5 from the corner circle's centre each way, about 16.3 in all.
            for (const QPoint out : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1),
                                     QPoint(w - 1, h - 1), QPoint(2, 2)})
                EXPECT_FALSE(shape.contains(out)) << out.x() << "," << out.y();
        }
        panel.hide();
        // The next case has to begin with a hidden panel, so that its present is a new showing.
        ASSERT_TRUE(server.waitFor([&] { return !panel.isVisible(); }));
    }
    // The root's properties and the selection outlast the panel, so they are put back for whatever
    // test runs next on this server.
    server.advertiseBlur(false);
    server.announceBlur(false);
    server.composite(false);
}

// Plain geometry with no server involved, so it runs on any platform and needs no skip.
TEST(PanelUnderCompositor, TheBlurredRegionStaysInsideTheRoundedShape) {
    // Device pixels: a 2× panel has twice the radius.
    for (const auto& [size, radius] : std::vector<std::pair<QSize, double>>{
             {{800, 400}, 28}, {{400, 200}, 14}, {{20, 10}, 14}}) {
        QRegion shape;
        for (const QRect& r : Compositing::roundedRegion(size, radius)) shape += r;
        // The radius cannot exceed half of either side: 20 × 10 with 14 comes down to 5.
        const int r = std::min({static_cast<int>(radius), size.width() / 2, size.height() / 2});
        // Every covered pixel lies inside the rounded rectangle, and every pixel a little
        // inside it is covered.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Clamping the pixel's centre to the rectangle of the corner circles' centres
                // gives the nearest point of that rectangle, and the distance to it decides. For
                // 400 × 200 and radius 14, pixel (2, 2) is about 16.3 away and must be left out,
                // while (7, 7) is about 9.2 away and must be covered.
                const double cx = std::clamp(x + 0.5, double(r), double(size.width() - r));
                const double cy = std::clamp(y + 0.5, double(r), double(size.height() - r));
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // Between r - 3 and r neither answer is required, which leaves the region room to
                // follow the curve in coarse steps. Pixel (5, 5) of the same example, about 12
                // away, may be in or out. Nothing beyond r may be covered.
                if (d > r) {
                    EXPECT_FALSE(shape.contains(QPoint(x, y))) << x << "," << y;
                } else if (d < r - 3) {
                    EXPECT_TRUE(shape.contains(QPoint(x, y))) << x << "," << y;
                }
            }
    }
}

}  // namespace
}  // namespace pennik
