// The panel at device pixel ratios 1 and 2: the same layout in points, twice the pixels, and
// drawn at the device's own pixels, never enlarged from a 1× drawing. Runs on the offscreen
// platform at its own ratio, and again with QT_SCALE_FACTOR=2 (see tests/CMakeLists.txt).
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <functional>
#include <optional>

#include "switcher/view/CloseMark.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/TileView.h"
#include "tests/switcher/view/PanelFixture.h"

namespace pennik {
namespace {

QImage render(QWidget& w, qreal ratio) {
    QImage image(w.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The bounding box of the pixels that match.
QRect box(const QImage& image, const std::function<bool(QRgb)>& match) {
    QRect out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y))) out |= QRect(x, y, 1, 1);
    return out;
}

// Each edge of `twice` is that of `once` doubled, give or take `slack` device pixels.
void expectDoubled(const QRect& once, const QRect& twice, int slack) {
    ASSERT_FALSE(once.isEmpty());
    EXPECT_NEAR(twice.left(), 2 * once.left(), slack);
    EXPECT_NEAR(twice.top(), 2 * once.top(), slack);
    EXPECT_NEAR(twice.right() + 1, 2 * (once.right() + 1), slack);
    EXPECT_NEAR(twice.bottom() + 1, 2 * (once.bottom() + 1), slack);
}

// Pixels of an antialiased edge: neither clear nor solid. A shape drawn at twice the pixels
// has about twice as many (its outline is twice as long, its edge as thin); the 1× drawing
// enlarged has at least four times as many (every one of them doubled both ways).
int fringe(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            if (a > 16 && a < 240) ++n;
        }
    return n;
}

// Pure colours, one per window, for finding each thumbnail in the pictures.
constexpr std::uint32_t kColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFF00FFu};

class PanelRatioTest : public PanelTest {};

TEST_F(PanelRatioTest, TheSameLayoutInPointsWithTwiceTheDevicePixels) {
    sim.settings.screenRecording = true;
    std::vector<WindowId> ids;
    SimApp& memo = app("메모");
    SimApp& mail = app("Mail");
    ids.push_back(window(memo, "할 일"));
    ids.push_back(window(mail, "Inbox", Rect(0, 0, 600, 800)));
    ids.push_back(window(memo, "장보기", Rect(0, 0, 900, 500)));
    sim.capture().contents = [&](std::uint32_t id, int w, int h) -> std::optional<Image> {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return Image::filled(w, h, kColours[i]);
        return std::nullopt;
    };
    launch();
    program->thumbnails.pixelRatio = [] { return 2.0; };
    openSticky();
    run(1.5);  // the thumbnails arrive
    QWidget& w = *panel.window();
    // Once to make the good copies at each ratio, then the pictures.
    render(w, 1);
    render(w, 2);
    for (int turn = 0; turn < 10000 && !FaceQueue::shared().idle(); ++turn)
        QCoreApplication::sendPostedEvents();
    const QImage once = render(w, 1);
    const QImage twice = render(w, 2);
    ASSERT_EQ(twice.size(), once.size() * 2);

    // The selected tile's accent border.
    auto accent = [](QRgb p) {
        return std::abs(qRed(p) - 10) < 30 && std::abs(qGreen(p) - 132) < 30 && qBlue(p) > 220 &&
               qAlpha(p) > 200;
    };
    {
        SCOPED_TRACE("the selection's border");
        expectDoubled(box(once, accent), box(twice, accent), 1);
    }
    // Each thumbnail, in its own colour.
    for (std::uint32_t colour : kColours) {
        SCOPED_TRACE(colour);
        auto mine = [colour](QRgb p) { return (p | 0xFF000000u) == colour && qAlpha(p) == 255; };
        expectDoubled(box(once, mine), box(twice, mine), 2);
    }
    // The backdrop's rounded corner: clear outside at both ratios, at the same place in points.
    EXPECT_EQ(qAlpha(once.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(twice.pixel(2, 2)), 0);
    EXPECT_GT(qAlpha(once.pixel(once.width() / 2, 0)), 0);
    EXPECT_GT(qAlpha(twice.pixel(twice.width() / 2, 0)), 0);
}

TEST(PanelRatio, IconsAndTheCloseMarkAreDrawnAtTheDevicesPixels) {
    QWidget host;
    host.resize(400, 400);
    // Area 284 × 198: the big icon at its largest, 72 points.
    TileView* tile = new TileView(1, &host);
    tile->setGeometry(10, 10, 300, 240);
    // Columns one pixel wide at 144 pixels: only a 2× drawing can keep them.
    const int side = 144;
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            (*pixels)[static_cast<std::size_t>(y * side + x)] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    tile->setIcon(Image{side, side, pixels});
    host.show();
    const QRectF big = tile->layout().bigIcon;
    ASSERT_EQ(big.width(), 72);
    const QImage twice = render(*tile, 2);
    int edges = 0, pairs = 0;
    const int y = static_cast<int>(big.center().y() * 2);
    for (int x = static_cast<int>(big.left() * 2) + 2; x < static_cast<int>(big.right() * 2) - 2;
         ++x, ++pairs)
        if (std::abs(qRed(twice.pixel(x, y)) - qRed(twice.pixel(x + 1, y))) > 128) ++edges;
    EXPECT_GT(edges, pairs * 9 / 10) << edges << " of " << pairs;

    // The close mark, alone on a clear ground.
    CloseMark mark(&host);
    mark.setGeometry(0, 0, 22, 22);
    mark.setColours(Qt::white, Qt::transparent);
    const int at1 = fringe(render(mark, 1));
    const int at2 = fringe(render(mark, 2));
    ASSERT_GT(at1, 0);
    EXPECT_LT(at2, 3 * at1) << "1×: " << at1 << ", 2×: " << at2;
    EXPECT_GT(at2, at1);
}

}  // namespace
}  // namespace pennik
