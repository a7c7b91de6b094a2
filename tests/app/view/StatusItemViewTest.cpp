/*
 * Checks the status item's menu and tray icon, and the mark drawn on that icon. The menu tests
 * start the program on a simulated desktop through ViewTest, change the simulated state, then
 * compare a plain copy of the menu's actions with the expected list. The mark tests need no
 * program: they render the mark to images and judge it by its alpha values, so they hold whatever
 * colour it is drawn in.
 */
#include <QPainter>

#include "app/view/QtStatusItem.h"
#include "app/view/StatusMark.h"
#include "tests/app/view/ViewFixture.h"

namespace pennik {
namespace {

// One menu row reduced to comparable values. The defaulted equality compares all three fields, and
// the stream operator lets a failed expectation print readable rows.
struct Shown {
    std::string text;
    std::string shortcut;
    bool checked;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& o, const Shown& s) {
        return o << s.text << " [" << s.shortcut << "]" << (s.checked ? " ✓" : "");
    }
};

class StatusItemViewTest : public ViewTest {
  protected:
    // Opens the menu as the tray does and reads what it shows.
    std::vector<Shown> open() {
        // No popup is shown; emitting the signal by hand runs whatever is connected to it, so the
        // actions must be read after this line.
        emit statusItem->menu().aboutToShow();
        std::vector<Shown> out;
        for (QAction* a : statusItem->menu().actions())
            out.push_back(a->isSeparator()
                              ? Shown{"---", "", false}
                              : Shown{a->text().toStdString(),
                                      a->shortcut().toString().toStdString(), a->isChecked()});
        return out;
    }
    // Searches the menu as it stands, without announcing an opening, so open() has to come first
    // where fresh contents matter.
    QAction* action(const std::string& text) {
        for (QAction* a : statusItem->menu().actions())
            if (a->text().toStdString() == text) return a;
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    static bool orangeIn(const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The alpha bound leaves out faint antialiased edge pixels. Opaque (255, 149, 0)
                // counts as orange, while white fails on green and blue, and black on red.
                if (c.alpha() > 200 && c.red() > 200 && c.green() > 100 && c.green() < 190 &&
                    c.blue() < 60)
                    return true;
            }
        return false;
    }
};

TEST_F(StatusItemViewTest, TheMenuIsRebuiltFromTheDelegateAtEachOpening) {
    // Set before launch(), because launch() already runs the delegate's start-up.
    sim.defaults().set(Prefs::kDidFirstLaunch, Value(true));
    sim.settings.trusted = false;
    launch();
    EXPECT_EQ(open(), (std::vector<Shown>{{"⚠︎ 손쉬운 사용 권한 켜기…", "", false},
                                          {"---", "", false},
                                          {"창 바꾸기: ⌘Tab", "", false},
                                          {"---", "", false},
                                          {"설정 열기…", "Ctrl+,", false},
                                          {"로그인할 때 자동 실행", "", false},
                                          {"---", "", false},
                                          {"펜닉 종료", "Ctrl+Q", false}}));
    sim.settings.trusted = true;
    action("로그인할 때 자동 실행")->trigger();
    const auto again = open();
    EXPECT_EQ(again.front().text, "창 바꾸기: ⌘Tab");
    // The warning and its separator are gone, so the login item moves from index 5 to index 3.
    EXPECT_EQ(again[3], (Shown{"로그인할 때 자동 실행", "", true}));
    action("설정 열기…")->trigger();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StatusItemViewTest, TheIconWarnsWithoutThePermissionAndTheToolTipIsTheName) {
    sim.settings.trusted = false;
    launch();
    EXPECT_EQ(statusItem->tray().toolTip().toStdString(), "펜닉");
    EXPECT_TRUE(orangeIn(statusItem->tray().icon().pixmap(36, 36).toImage()));
    sim.changeTrust(true);
    // Gives the simulated dispatch time to act on the changed permission before the icon is read
    // again.
    run(0.4);
    EXPECT_FALSE(orangeIn(statusItem->tray().icon().pixmap(36, 36).toImage()));
    // Offscreen there is no tray: said once, and the program goes on.
    EXPECT_EQ(sim.log().count("no system tray: the status item is not shown"), 1u);
    EXPECT_TRUE(program->tap.running());
}

TEST(StatusMarkTest, TheMarkStaysInsideItsSquareAndInksItsOutlines) {
    for (const QPainterPath& path : {StatusMark::frame(), StatusMark::dot(), StatusMark::arrow()})
        EXPECT_TRUE(QRectF(0.85, 0.85, 16.3, 16.3).contains(path.boundingRect()))
            << path.boundingRect().x() << "," << path.boundingRect().y();
    const QImage image = StatusMark::image(Qt::black, false, 1);
    EXPECT_EQ(image.size(), QSize(18, 18));
    auto inked = [&](qreal x, qreal y) {
        // The cast drops the fraction, so the point (1.9, 10) tests pixel (1, 10).
        return image.pixelColor(static_cast<int>(x), static_cast<int>(y)).alpha() > 100;
    };
    EXPECT_TRUE(inked(1.9, 10));   // the frame's left side
    EXPECT_TRUE(inked(5.6, 9.5));  // the dot
    EXPECT_TRUE(inked(9, 2.9));    // the arrow's top
    EXPECT_TRUE(inked(16.2, 9));   // and its way down
    EXPECT_FALSE(inked(10, 10));   // inside the frame
}

TEST(StatusMarkTest, TheTrayIconIsDrawnAtTheTraysOwnPixels) {
    // Pixels of the outlines' antialiased edges: twice the pixels per point gives edges
    // twice as long and as thin; a 1× mark enlarged would give four times as many.
    auto fringe = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const int a = qAlpha(image.pixel(x, y)); a > 16 && a < 240) ++n;
        return n;
    };
    const QIcon icon = QtStatusItem::icon(false);
    const QImage once = icon.pixmap(QSize(18, 18), 1.0).toImage();
    // The size is in points and the second argument is the pixel ratio, so 18 points at 2.0 must
    // give 36 pixels.
    const QImage twice = icon.pixmap(QSize(18, 18), 2.0).toImage();
    ASSERT_EQ(once.size(), QSize(18, 18));
    ASSERT_EQ(twice.size(), QSize(36, 36));
    // Three lies between the factor of about two for a mark drawn at 2× and the four for an
    // enlarged one.
    EXPECT_LT(fringe(twice), 3 * fringe(once));
    // A slot of another size gets the mark drawn to fill it.
    auto inked = [](const QImage& image) {
        QRect out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 100) out |= QRect(x, y, 1, 1);
        return out;
    };
    const QImage slot = icon.pixmap(QSize(22, 22), 1.0).toImage();
    ASSERT_EQ(slot.size(), QSize(22, 22));
    // If the mark is 16 pixels wide at 18, about 19.6 is expected at 22. A mark left at its old
    // size would miss that by more than 1.5.
    EXPECT_NEAR(inked(slot).width(), inked(once).width() * 22.0 / 18, 1.5);
    // Painted by a tray onto its own 2× surface, at that surface's pixels.
    QImage surface(QSize(36, 36), QImage::Format_ARGB32_Premultiplied);
    // With ratio 2 the 36-pixel surface measures 18 points, so the 18-point rectangle painted
    // below fills it.
    surface.setDevicePixelRatio(2);
    // A new QImage holds uninitialised pixels, which would upset the alpha count.
    surface.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the surface is read.
        QPainter p(&surface);
        icon.paint(&p, QRect(0, 0, 18, 18));
    }
    EXPECT_LT(fringe(surface), 3 * fringe(once));
    // The lower bound matters too: a blank surface has no fringe and would pass the check above.
    EXPECT_GT(fringe(surface), fringe(once));
}

}  // namespace
}  // namespace pennik
