// The status item in a real bar's tray: Xvfb with i3 and its bar, the icon's pixels read
// back from the server. The bar is dark and names a light foreground for tray icons; the
// mark must be drawn there in that colour, not as the toolkit's black on black.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>
#include <QSystemTrayIcon>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/view/QtStatusItem.h"
#include "app/view/StatusMarkIcon.h"
#include "app/view/TrayColours.h"
#include "tests/fixture/ChildProcess.h"
#include "tests/x11/fixture/Xvfb.h"

namespace pennik {
namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

std::string skipReason;

// Xvfb and i3 with one bar, started before the toolkit; the test's own connection.
struct BarDesktop {
    std::unique_ptr<ChildProcess> xvfb, i3;
    std::string folder;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    ~BarDesktop() {
        if (c) xcb_disconnect(c);
        i3.reset();
        xvfb.reset();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }

    xcb_atom_t atom(const std::string& name) const {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                nullptr),
            &std::free);
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    xcb_window_t owner(xcb_atom_t selection) const {
        Reply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
            &std::free);
        return r ? r->owner : static_cast<xcb_window_t>(XCB_NONE);
    }
    // Until `done` holds or `bound` seconds pass; the toolkit's events run meanwhile.
    bool waitFor(const std::function<bool()>& done, double bound) const {
        const auto end = Clock::now() + std::chrono::duration<double>(bound);
        while (!done()) {
            if (Clock::now() > end) return false;
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return true;
    }

    static std::unique_ptr<BarDesktop> start(std::string& why) {
        auto d = std::make_unique<BarDesktop>();
        char tmpl[] = "/tmp/pennik-bar-XXXXXX";
        if (!mkdtemp(tmpl)) return why = "no temporary folder", nullptr;
        d->folder = tmpl;
        // No key bindings; one bar with its tray, in i3's own colours (a black bar).
        std::ofstream(d->folder + "/config") << "# i3 config file (v4)\n"
                                                "font pango:monospace 8\n"
                                                "bar {\n"
                                                "}\n";
        auto xvfb = x11test::Xvfb::start("1280x800x24", &why);
        if (!xvfb) return nullptr;
        d->xvfb = std::move(xvfb->server);
        const std::string display = xvfb->display;
        setenv("DISPLAY", display.c_str(), 1);
        d->c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(d->c)) return why = "cannot connect to Xvfb", nullptr;
        d->root = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data->root;
        if (!d->startI3(why)) return nullptr;
        return d;
    }

    // i3 and its bar, until the bar owns the tray.
    bool startI3(std::string& why) {
        i3 =
            std::make_unique<ChildProcess>(std::vector<std::string>{"i3", "-c", folder + "/config"},
                                           ChildProcess::Options{.quiet = true});
        if (!i3->started()) return why = "i3 is not installed", false;
        const xcb_atom_t tray = atom("_NET_SYSTEM_TRAY_S0");
        if (!waitFor([&] { return owner(tray) != XCB_NONE; }, 20))
            return why = "i3bar took no tray", false;
        return true;
    }
    // i3 gone, and its bar with it.
    bool stopI3() {
        i3.reset();
        const xcb_atom_t tray = atom("_NET_SYSTEM_TRAY_S0");
        return waitFor([&] { return owner(tray) == XCB_NONE; }, 20);
    }
};

struct Geometry {
    int width = 0, height = 0;
};

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr),
                                    &std::free);
    if (!r) return {};
    const xcb_window_t* kids = xcb_query_tree_children(r.get());
    return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(r.get()));
}

bool hasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_ANY, 0, 4), nullptr),
        &std::free);
    return r && r->type != XCB_ATOM_NONE;
}

bool viewable(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The embedded icon: a viewable window with _XEMBED_INFO inside another client's window.
xcb_window_t embeddedIcon(const BarDesktop& d) {
    const xcb_atom_t info = d.atom("_XEMBED_INFO");
    std::vector<xcb_window_t> todo;
    for (xcb_window_t top : children(d.c, d.root))
        for (xcb_window_t w : children(d.c, top)) todo.push_back(w);
    while (!todo.empty()) {
        const xcb_window_t w = todo.back();
        todo.pop_back();
        if (hasProperty(d.c, w, info) && viewable(d.c, w)) return w;
        for (xcb_window_t k : children(d.c, w)) todo.push_back(k);
    }
    return XCB_NONE;
}

// The window's pixels as the server has them (a 24-bit window: BGRX words).
QImage pixels(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr),
                                      &std::free);
    if (!g || g->depth != 24) return QImage();
    Reply<xcb_get_image_reply_t> r(
        xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, 0xFFFFFFFF),
            nullptr),
        &std::free);
    if (!r || xcb_get_image_data_length(r.get()) < g->width * g->height * 4) return QImage();
    QImage out(g->width, g->height, QImage::Format_RGB32);
    std::memcpy(out.bits(), xcb_get_image_data(r.get()),
                static_cast<std::size_t>(g->width) * g->height * 4);
    return out;
}

// Of the pixels where the mark, drawn alone in white, is solid, the share that the server's
// picture shows light.
double markShown(const QImage& onServer) {
    const QImage mark = StatusMarkIcon::render(onServer.size(), 1, Qt::white, false);
    int solid = 0, light = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x) {
            if (mark.pixelColor(x, y).alpha() < 200) continue;
            ++solid;
            if (qGray(onServer.pixel(x, y)) > 160) ++light;
        }
    return solid ? static_cast<double>(light) / solid : 0;
}

BarDesktop* desk = nullptr;

TEST(TrayOnBar, TheMarkIsDrawnInTheBarsForegroundWhereItsTrayPutsIt) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    // The bar names white for its icons (the foreground of its status line).
    const std::optional<QColor> asked = TrayColours::foreground();
    ASSERT_TRUE(asked);
    EXPECT_GT(asked->lightness(), 200);

    QtStatusItem item;
    item.install([] { return std::vector<MenuItem>{}; }, [](MenuAction) {});
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(desk->waitFor([&] { return (icon = embeddedIcon(*desk)) != XCB_NONE; }, 10))
        << "the icon was never embedded";
    QImage shown;
    const bool drawn = desk->waitFor(
        [&] {
            shown = pixels(desk->c, icon);
            return !shown.isNull() && markShown(shown) > 0.8;
        },
        10);
    EXPECT_TRUE(drawn) << "the mark's solid pixels shown light: " << markShown(shown) << " in "
                       << shown.width() << "x" << shown.height();
    // Around the mark, the bar's own black comes through.
    EXPECT_LT(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 100);
}

TEST(TrayOnBar, AnItemThatWasThereBeforeTheBarTakesTheBarsColour) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    // As at a login where the program starts before the bar.
    ASSERT_TRUE(desk->stopI3());
    // The toolkit hears of the tray's going through an event of its own.
    ASSERT_TRUE(desk->waitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10));
    QtStatusItem item;
    EXPECT_FALSE(item.install([] { return std::vector<MenuItem>{}; }, [](MenuAction) {}));
    std::string why;
    ASSERT_TRUE(desk->startI3(why)) << why;
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(desk->waitFor([&] { return (icon = embeddedIcon(*desk)) != XCB_NONE; }, 10))
        << "the icon was never embedded";
    QImage shown;
    EXPECT_TRUE(desk->waitFor(
        [&] {
            shown = pixels(desk->c, icon);
            return !shown.isNull() && markShown(shown) > 0.8;
        },
        10))
        << "the mark's solid pixels shown light: " << markShown(shown);
}

TEST(TrayOnBar, TheTraysColoursAreReadFromItsProperty) {
    struct Case {
        std::vector<std::uint32_t> property;
        std::optional<QColor> expected;
    };
    const std::vector<Case> cases{
        {{0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, QColor(255, 255, 255)},
        {{0x8080, 0, 0xFFFF}, QColor(128, 0, 255)},
        {{0x1FFFF, 0, 0}, QColor(255, 0, 0)},  // out of range: clamped
        {{0xFFFF, 0xFFFF}, std::nullopt},      // short
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = TrayColours::foreground(c.property);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->rgb(), c.expected->rgb());
        }
    }
}

}  // namespace
}  // namespace pennik

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    std::unique_ptr<pennik::BarDesktop> d = pennik::BarDesktop::start(why);
    if (!d) {
        pennik::skipReason = "no bar with a tray: " + why;
        return RUN_ALL_TESTS();
    }
    pennik::desk = d.get();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    pennik::desk = nullptr;
    return result;
}
