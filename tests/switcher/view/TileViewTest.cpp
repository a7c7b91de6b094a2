/*
 * Drives a TileView with synthetic Qt events and checks its layout, look, clicks, accessibility
 * and drawing. The Tile fixture puts one view in a host window, counts its pick and close
 * callbacks, and renders it into an image whose pixels the tests read. Events go through
 * sendEvent, which returns after delivery, so a check can follow at once; work the tile puts off
 * needs a turn of the event loop first. The scaled copies and the face queue are shared by the
 * whole process, so their tests first clear or drain them and then compare with a known start.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QMouseEvent>
#include <QRawFont>
#include <QWindow>
#include <memory>

#include "switcher/view/CloseMark.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/Renditions.h"
#include "switcher/view/TileView.h"
#include "switcher/view/ViewStyle.h"
#include "tests/qt/EventLoop.h"

namespace pennik {
namespace {

// Sets the window colour alone. The tests then compare the tile with ViewStyle's colours for the
// same appearance.
QPalette paletteFor(ViewStyle::Appearance a) {
    QPalette p;
    p.setColor(QPalette::Window, a == ViewStyle::Appearance::dark ? QColor(30, 30, 30) : Qt::white);
    return p;
}

// The host owns the view as its Qt parent, so the raw pointer needs no delete. The host is
// declared first because the view's initializer uses it. The callbacks capture this, so a Tile
// must stay where it was built; tests that need several in a vector hold them by pointer.
struct Tile {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    TileView* view = new TileView(7, host.get());
    int picks = 0;
    int closes = 0;

    // The palette is set before the host is shown. The default 160 × 132 leaves an area of 144 ×
    // 90, after 16 points of width and 42 of height go to the surroundings.
    explicit Tile(QSize size = {160, 132}, ViewStyle::Appearance a = ViewStyle::Appearance::dark) {
        host->setPalette(paletteFor(a));
        host->resize(400, 400);
        view->setGeometry(QRect(QPoint(10, 10), size));
        view->onPick = [this] { ++picks; };
        view->onClose = [this] { ++closes; };
        host->show();
    }
    // Positions are in the view's own coordinates. The enter is followed by a move to the same
    // point, so whatever depends on the exact position is brought up to date as well.
    void enter(QPointF at) {
        QEnterEvent e(at, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &e);
        move(at);
    }
    void move(QPointF at) {
        QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(view, &e);
    }
    // Sends no enter or move first, so a click is judged by its position alone, even where no
    // hover has made the close mark. Without `up` the release lands where the press did. The
    // release carries no held buttons, as Qt reports the state after the button went up.
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton,
               std::optional<QPointF> up = std::nullopt) {
        QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        const QPointF r = up ? *up : at;
        QMouseEvent u(QEvent::MouseButtonRelease, r, view->mapToGlobal(r), button, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &u);
    }
    // The image is sized in device pixels and drawn in points: at ratio 2 a 160 × 132 tile gives
    // 320 × 264 pixels. Window background is left out of the flags, so translucent parts blend
    // over the black fill and their opacity can be read from the pixels.
    QImage render(qreal ratio = 1) const {
        QImage image(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// Turns of the event loop until the queue has no tile waiting; false if it never empties.
bool runUntilIdle(const FaceQueue& queue) {
    // Only events already posted are sent, with no waiting, so the limit is a number of turns and
    // not a time.
    for (int turn = 0; turn < 1000 && !queue.idle(); ++turn) QCoreApplication::sendPostedEvents();
    return queue.idle();
}

// Stripes one pixel wide: whether they survive shows whether the image is drawn sharp.
Image stripes(int w, int h) {
    // Pixels are opaque 32-bit values, row after row, black in even columns and white in odd ones.
    // Any smoothing between neighbours would turn them grey.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            (*pixels)[static_cast<std::size_t>(y * w + x)] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    return Image{w, h, pixels};
}

// The image is fitted whole into the area and centred. 1600 × 900 in 144 × 90 scales by 0.09 to
// 144 × 81, and half of the 9 points left over moves it from 34 down to 38.5. 900 × 1600 scales by
// 0.05625 to 50.625 × 90, with 46.6875 points free on either side.
TEST(TileView, PartsAtTheirFrames) {
    struct Case {
        const char* name;
        QSize tile;
        std::optional<QSize> image;
        QRectF preview;
        double bigIcon;
        double titleWidth;
    };
    // The big icon is 0.6 of the area's height, 54 for 90 and 60 for 100, but stops at 72 where
    // 200 would give 120. The title gets the tile's width less 68, so 160 leaves 92, and a tile 60
    // wide gets 0 and not a negative width.
    const std::vector<Case> cases{
        // Area 144 × 90.
        {"wide thumbnail", {160, 132}, QSize(1600, 900), {8, 38.5, 144, 81}, 54, 92},
        {"tall thumbnail", {160, 132}, QSize(900, 1600), {8 + 46.6875, 34, 50.625, 90}, 54, 92},
        {"no thumbnail", {160, 132}, std::nullopt, {8, 34, 144, 90}, 54, 92},
        {"area 200 high", {160, 242}, std::nullopt, {8, 34, 144, 200}, 72, 92},
        {"area 100 high", {160, 142}, std::nullopt, {8, 34, 144, 100}, 60, 92},
        {"narrower than 68", {60, 132}, std::nullopt, {8, 34, 44, 90}, 54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tile t(c.tile);
        // Set before the layout is asked for, since the preview frame depends on the image's
        // proportions; with no image it is the whole area.
        if (c.image)
            t.view->setPreview(Image::filled(c.image->width(), c.image->height(), 0xFF336699));
        const TileView::Layout l = t.view->layout();
        const double w = c.tile.width();
        EXPECT_EQ(l.icon, QRectF(10, 8, 18, 18));
        // The number's frame lies wholly inside the close mark's: in a 160-wide tile 134 to 148
        // against 130 to 152. They can share the corner because just one of them is visible at a
        // time.
        EXPECT_EQ(l.closeMark, QRectF(w - 30, 6, 22, 22));
        EXPECT_EQ(l.number, QRectF(w - 26, 10, 14, 15));
        EXPECT_EQ(l.title, QRectF(34, 9, c.titleWidth, 17));
        EXPECT_EQ(l.area, QRectF(8, 34, w - 16, c.tile.height() - 42));
        EXPECT_NEAR(l.preview.x(), c.preview.x(), 1e-9);
        EXPECT_NEAR(l.preview.y(), c.preview.y(), 1e-9);
        EXPECT_NEAR(l.preview.width(), c.preview.width(), 1e-9);
        EXPECT_NEAR(l.preview.height(), c.preview.height(), 1e-9);
        EXPECT_DOUBLE_EQ(l.bigIcon.width(), c.bigIcon);
        EXPECT_EQ(l.bigIcon.center(), l.area.center());
    }
}

TEST(TileView, TheBadgeFitsItsTextAndSitsAboveTheAreaBottom) {
    // The width depends on the font, so it has only a lower limit here. The height is fixed: the
    // default area ends at 124, so the badge runs from 100 to 117.
    Tile t;
    t.view->setBadge(QString::fromUtf8("최소화됨"));
    const TileView::Layout l = t.view->layout();
    EXPECT_GT(l.badge.width(), 12);
    EXPECT_DOUBLE_EQ(l.badge.center().x(), l.area.center().x());
    EXPECT_DOUBLE_EQ(l.badge.bottom(), l.area.bottom() - 7);
    EXPECT_DOUBLE_EQ(l.badge.height(), 17);
}

TEST(TileView, TheLookFollowsTheFlagsInBothPalettes) {
    struct Case {
        bool selected, hover;
        double alpha;
        int border;
    };
    // Selection wins over hover: a tile with both has the same 0.1 background and border of 3 as
    // one that is only selected.
    const std::vector<Case> cases{
        {false, false, 0, 0}, {false, true, 0.07, 0}, {true, false, 0.1, 3}, {true, true, 0.1, 3}};
    for (auto a : {ViewStyle::Appearance::light, ViewStyle::Appearance::dark}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(a == ViewStyle::Appearance::dark ? "dark" : "light") +
                         (c.selected ? " selected" : "") + (c.hover ? " hover" : ""));
            Tile t({160, 132}, a);
            t.view->setSelected(c.selected);
            if (c.hover) t.enter({80, 80});
            const TileView::Look k = t.view->look();
            // The tolerance covers a colour held in eight bits, where 0.07 becomes 18/255, about
            // 0.0706.
            EXPECT_NEAR(k.background.alphaF(), c.alpha, 0.005);
            EXPECT_EQ(k.border, c.border);
            EXPECT_EQ(k.borderColour, ViewStyle::accent(a));
            // The mask drops the alpha byte, so only the hue is compared. A tile with neither flag
            // is plain transparent, which has zero colour parts, and not the label colour at zero
            // alpha.
            EXPECT_EQ(k.background.rgb() & 0xFFFFFF,
                      c.alpha > 0 ? ViewStyle::label(a).rgb() & 0xFFFFFF
                                  : QColor(Qt::transparent).rgb() & 0xFFFFFF);
            EXPECT_EQ(k.closeMarkVisible, c.hover);
            EXPECT_EQ(k.numberVisible, !c.hover);
        }
    }
}

TEST(TileView, SelectionDrawsTheAccentBorderAndABadgeFadesThePreview) {
    Tile t;
    t.view->setPreview(Image::filled(1600, 900, 0xFFFFFFFF));
    const QImage plain = t.render();
    t.view->setSelected(true);
    const QImage selected = t.render();
    // One point in from the left edge and halfway down, this pixel is inside the 3-point border
    // and clear of the preview, which starts at 8.
    EXPECT_NE(plain.pixelColor(1, 66), selected.pixelColor(1, 66));
    EXPECT_EQ(selected.pixelColor(1, 66).rgb(),
              ViewStyle::accent(ViewStyle::Appearance::dark).rgb());

    // The white preview at full strength, then faded to 0.6 over black.
    EXPECT_EQ(qRed(plain.pixel(80, 80)), 255);
    t.view->setSelected(false);
    t.view->setBadge(QString::fromUtf8("가려짐"));
    EXPECT_DOUBLE_EQ(t.view->look().previewOpacity, 0.6);
    // White at 0.6 over black is 0.6 × 255 = 153. Row 50 is inside the preview, which starts at
    // 38.5, yet above both the badge and the frame of the central icon, which starts at 52.
    EXPECT_NEAR(qRed(t.render().pixel(80, 50)), 153, 2);
}

TEST(TileView, ThePointerOnTheCloseMarkTurnsItRed) {
    Tile t;
    EXPECT_EQ(t.view->closeMark(), nullptr);  // made on the first hover
    // Inside the tile but away from the mark: the mark appears without being lit.
    t.enter({20, 80});
    ASSERT_NE(t.view->closeMark(), nullptr);
    EXPECT_TRUE(t.view->closeMark()->isVisible());
    EXPECT_FALSE(t.view->onCloseMark());
    EXPECT_EQ(t.view->closeMark()->background().alpha(), 0);
    t.move({141, 17});  // the mark's centre
    EXPECT_TRUE(t.view->onCloseMark());
    EXPECT_EQ(t.view->closeMark()->background(), ViewStyle::red(ViewStyle::Appearance::dark));
    EXPECT_EQ(t.view->closeMark()->tint(), QColor(Qt::white));
    // Leaving must clear the hover and the mark's highlight together. The mark is hidden and not
    // destroyed, so its pointer still serves below.
    t.leave();
    EXPECT_FALSE(t.view->hovering());
    EXPECT_FALSE(t.view->onCloseMark());
    EXPECT_FALSE(t.view->closeMark()->isVisible());
    EXPECT_EQ(t.view->closeMark()->accessibleDescription(), QString::fromUtf8("창 닫기"));
}

TEST(TileView, ClicksPickCloseOrDoNothing) {
    // The close mark is (130, 6, 22, 22) in a 160-wide tile.
    struct Case {
        const char* name;
        QPointF at;
        Qt::MouseButton button;
        std::optional<QPointF> up;
        int picks, closes;
    };
    // The close area reaches past the mark: it ends at x 130 and y 28, points 2 outside still
    // close, and points 4 outside pick. A left click needs its release inside the tile too; x 200
    // is beyond the 160 width and does nothing. The middle button closes from the thumbnail as
    // well.
    const std::vector<Case> cases{
        {"left in the thumbnail", {80, 80}, Qt::LeftButton, {}, 1, 0},
        {"left on the close mark", {141, 17}, Qt::LeftButton, {}, 0, 1},
        {"2 points left of the mark", {128, 17}, Qt::LeftButton, {}, 0, 1},
        {"2 points below the mark", {141, 30}, Qt::LeftButton, {}, 0, 1},
        {"4 points left of the mark", {126, 17}, Qt::LeftButton, {}, 1, 0},
        {"4 points below the mark", {141, 32}, Qt::LeftButton, {}, 1, 0},
        {"middle anywhere", {80, 80}, Qt::MiddleButton, {}, 0, 1},
        {"right", {80, 80}, Qt::RightButton, {}, 0, 0},
        {"released outside", {80, 80}, Qt::LeftButton, QPointF(200, 80), 0, 0},
        {"released back inside", {80, 80}, Qt::LeftButton, QPointF(20, 100), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tile for each case starts both counters at zero.
        Tile t;
        t.click(c.at, c.button, c.up);
        EXPECT_EQ(t.picks, c.picks);
        EXPECT_EQ(t.closes, c.closes);
    }
}

TEST(TileView, AnAccessibleButtonWhosePressPicks) {
    Tile t;
    t.view->setAccessibilityLabel(QString::fromUtf8("메모, 할 일"));
    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t.view);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8("메모, 할 일"));
    ASSERT_NE(a->actionInterface(), nullptr);
    EXPECT_TRUE(
        a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(t.picks, 1);
    // An empty callback must not be called, and the press still reports that it was handled.
    t.view->onPick = nullptr;
    EXPECT_TRUE(t.view->accessibilityPress());  // handled all the same
}

TEST(TileView, ThumbnailsShareTheCachedPixelsAndDrawSharpAtTwice) {
    Tile t({160, 132});
    // 288 × 162 pixels fill the 144 × 81 preview exactly at 2×.
    const Image image = stripes(288, 162);
    t.view->setPreview(image);
    // The same address proves that the preview wraps the cached pixels without a copy.
    EXPECT_EQ(t.view->previewImage().constBits(),
              reinterpret_cast<const uchar*>(image.pixels->data()));
    // At 2× the preview's top of 38.5 points falls on whole pixel 77, so nothing has to be
    // resampled to place it.
    const QImage twice = t.render(2);
    ASSERT_EQ(twice.width(), 320);
    // Row through the middle of the preview, device pixels 40 to 60: the stripes survive.
    int edges = 0;
    for (int x = 40; x < 60; ++x)
        if (std::abs(qRed(twice.pixel(x, 130)) - qRed(twice.pixel(x + 1, 130))) > 128) ++edges;
    // The loop compares 20 neighbouring pairs, each black against white if the stripes are intact.
    // Two may miss; a smoothed drawing would lose nearly all of them.
    EXPECT_GE(edges, 18);
}

TEST(TileView, ScaledCopiesAreMadeOncePerDrawnSizeSharedAndNeverKeepTheirSource) {
    Renditions& renditions = Renditions::shared();
    // The cache is shared by the process, so earlier tests may have filled it. Scalings are
    // counted from a baseline taken here.
    renditions.clear();
    const std::size_t before = renditions.scalings();
    // Optional so that the test can drop its own hold on the pixels near the end.
    std::optional<Image> image = Image::filled(840, 560, 0xFF336699u);
    Tile a({160, 132});
    Tile b({160, 132});
    a.view->setPreview(image);
    b.view->setPreview(image);
    a.render();
    b.render();
    // The first frame samples the thumbnail; the good copy comes on the next turn, one for
    // both tiles.
    EXPECT_EQ(renditions.scalings() - before, 0u);
    const int faces = a.view->facesPainted();
    QCoreApplication::processEvents();
    EXPECT_EQ(renditions.scalings() - before, 1u);
    a.render();
    EXPECT_EQ(a.view->facesPainted(), faces + 1);  // painted once more, with the copy
    a.view->move(40, 60);                          // moved, not resized
    a.render();
    b.render();
    // 840 × 560 fitted into the 144 × 90 area: 135 × 90 points, 4 bytes a pixel.
    EXPECT_EQ(renditions.scalings() - before, 1u);
    // The height limits the scale, 90/560, which gives 840 × 90/560 = 135 points of width. One
    // copy serves both tiles, 48,600 bytes.
    EXPECT_EQ(renditions.bytes(), 135u * 90 * 4);

    a.render(2);  // twice as many pixels each way, once more, and no larger
    QCoreApplication::processEvents();
    EXPECT_EQ(renditions.scalings() - before, 2u);
    // The copy for 1× stays beside the new one of 270 × 180 pixels: 48,600 + 194,400 bytes.
    EXPECT_EQ(renditions.bytes(), 135u * 90 * 4 + 270u * 180 * 4);

    // Once the thumbnail is gone its copies go too.
    a.view->setPreview(std::nullopt);
    // Both tiles and the test's own handle must let go before the sweep. A count of zero then
    // shows that no copy was keeping its source alive.
    b.view->setPreview(std::nullopt);
    image.reset();
    renditions.sweep();
    EXPECT_EQ(renditions.count(), 0u);
}

TEST(TileView, OnScreenAChangedTileShowsItsLastFaceUntilTheQueueHasTheNewOnePieceByPiece) {
    FaceQueue& queue = FaceQueue::shared();
    // Tiles from other tests may have left work in the shared queue, and it would take up the
    // turns counted below.
    ASSERT_TRUE(runUntilIdle(queue));
    std::vector<std::unique_ptr<Tile>> tiles;
    for (int i = 0; i < 3; ++i) tiles.push_back(std::make_unique<Tile>());
    for (auto& t : tiles)
        ASSERT_TRUE(runUntil([&] { return t->host->windowHandle()->isExposed(); }));
    ASSERT_TRUE(runUntilIdle(queue));
    for (auto& t : tiles) {
        t->view->setTitle(QString::fromUtf8("장보기"));
        t->view->repaint();  // on screen: the first face is painted at once, nothing to show else
        ASSERT_EQ(t->view->facesPainted(), 1);
    }
    for (auto& t : tiles) t->view->setSelected(true);
    for (auto& t : tiles) {
        // The selection made the face stale, but the repaint must not make a new one: the count
        // stays at 1.
        EXPECT_FALSE(t->view->faceCurrent());
        t->view->repaint();  // the last face again, not a new one
        EXPECT_EQ(t->view->facesPainted(), 1);
    }
    // One face a turn: a key command waits for one at most.
    QCoreApplication::sendPostedEvents();
    // Each current face adds one to the sum, so 1 means that a single turn painted one tile and
    // left two waiting.
    int current = 0;
    for (auto& t : tiles) current += t->view->faceCurrent();
    EXPECT_EQ(current, 1);
    ASSERT_TRUE(runUntilIdle(queue));
    for (auto& t : tiles) {
        EXPECT_TRUE(t->view->faceCurrent());
        EXPECT_EQ(t->view->facesPainted(), 2);
    }

    // A grab never shows a face that is out of date.
    const QImage selected = tiles[0]->render();
    tiles[0]->view->setSelected(false);
    // The grab paints the third face itself, since the second is stale. The grab before it reused
    // the second, which was current, and added nothing.
    const QImage plain = tiles[0]->render();
    EXPECT_NE(plain, selected);
    EXPECT_EQ(tiles[0]->view->facesPainted(), 3);
    ASSERT_TRUE(runUntilIdle(queue));
    EXPECT_EQ(tiles[0]->view->facesPainted(), 3);  // the queue found it done
}

// A title's bidirectional controls are its own client's doing: the title is
// drawn as its letters stand, and what the tile draws around it stays put.
TEST(TileView, BidirectionalControlsInATitleReorderNothing) {
    // The number is drawn too, so a control whose effect ran past the title's end would show as a
    // changed image.
    const auto drawn = [](const QString& title) {
        Tile t;
        t.view->setTitle(title);
        t.view->setNumber(QStringLiteral("3"));
        return t.render();
    };
    // Without the tile's handling, U+202E would force the letters after it right to left, and
    // "live" would be drawn as "evil". The others open or close embeddings and isolates; below
    // they appear unclosed, or closed once too often.
    const QString rlo(QChar(0x202e)), pdf(QChar(0x202c)), rli(QChar(0x2067)), pdi(QChar(0x2069)),
        lre(QChar(0x202a));
    const QImage evil = drawn(QStringLiteral("evil"));
    ASSERT_NE(evil, drawn(QStringLiteral("live")));  // the test can tell them apart
    EXPECT_EQ(drawn(rlo + QStringLiteral("live")), drawn(QStringLiteral("live")));
    EXPECT_EQ(drawn(rlo + QStringLiteral("evil")), evil);
    EXPECT_EQ(drawn(QStringLiteral("ev") + rli + QStringLiteral("il")), evil);
    EXPECT_EQ(drawn(lre + QStringLiteral("evil") + pdf + pdi), evil);
    // Right-to-left letters still read right to left.
    const QString hebrew = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    EXPECT_EQ(drawn(rlo + hebrew + pdf), drawn(hebrew));
}

TEST(TileView, TheFontDrawsHangulWithoutMissingGlyphs) {
    const QFont font = ViewStyle::font(12.5);
    // A raw font is one physical font, so a glyph that Qt would borrow from a fallback font does
    // not count.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    // Iterating over UTF-32 gives one whole character at a time, so each Hangul syllable is looked
    // up once as it stands.
    for (char32_t c : std::u32string(U"카카오톡 창 닫기 최소화됨 가려짐 찾는 창이 없습니다")) {
        if (c == U' ') continue;
        EXPECT_TRUE(raw.supportsCharacter(c)) << static_cast<std::uint32_t>(c);
    }
    // Points are device-independent pixels: 12.5 points are 12.5 pixels at 1×.
    EXPECT_NEAR(QFontInfo(font).pixelSize(), 12.5, 0.6);
}

}  // namespace
}  // namespace pennik
