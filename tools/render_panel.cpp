// Renders the real switcher panel over a simulated desktop into PNG files,
// with no display (Qt's offscreen platform):
//   render_panel OUTPUT_DIR [--ratio R]
// writes panel.png (thumbnails, Korean and Latin titles, a minimised and a
// hidden window), panel-search.png (a typed query) and panel-empty.png (a
// query that matches nothing). With a ratio other than 1 the whole toolkit
// runs at R device pixels per point, as on a HiDPI screen (QT_SCALE_FACTOR),
// and the names gain "@Rx": panel@2x.png.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/QtPanel.h"
#include "windows/MacDesktop.h"

using namespace pennik;

namespace {

// A window's picture: a title bar and some lines of "text" in its colours.
Image picture(int w, int h, std::uint32_t bar, std::uint32_t page, int seed) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = page;
            if (y < h / 12) c = bar;
            const int line = (y - h / 6) / (h / 14 + 1);
            const bool text = y > h / 6 && (y - h / 6) % (h / 14 + 1) < h / 28 && x > w / 12 &&
                              x < w / 12 + (w * (55 + (line * 37 + seed) % 40)) / 120;
            if (text) c = 0xFF8A8F98;
            (*pixels)[static_cast<std::size_t>(y * w + x)] = c;
        }
    return Image{w, h, pixels};
}

// As big as an icon theme's largest, so that a 2× tile has the pixels it draws.
Image icon(std::uint32_t colour) {
    const int side = 256;
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(side * side, 0u);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double c = (side - 1) / 2.0;
            const double dx = x - c, dy = y - c;
            // A rounded square.
            const double r = side * 0.22, e = c - r;
            const double ox = std::max(0.0, std::abs(dx) - e), oy = std::max(0.0, std::abs(dy) - e);
            if (ox * ox + oy * oy <= r * r)
                (*pixels)[static_cast<std::size_t>(y * side + x)] = colour;
        }
    return Image{side, side, pixels};
}

struct Scene {
    SimDesktop sim;
    MacPlatform platform = sim.platform();
    QtPanel panel{platform.screens};
    std::unique_ptr<Program> program;
    struct Look {
        std::uint32_t bar, page;
        int seed;
    };
    std::map<std::uint32_t, Look> looks;

    Scene() {
        sim.settings.screenRecording = true;
        struct App {
            const char* name;
            std::uint32_t colour;
            std::vector<const char*> titles;
        };
        const std::vector<App> apps{
            {"카카오톡", 0xFFFEE500, {"카카오톡", "가족 단톡방"}},
            {"Safari", 0xFF1E88E5, {"Apple — 뉴스", "GitHub - pennik"}},
            {"메모", 0xFFF5B800, {"할 일 목록"}},
            {"Terminal", 0xFF333333, {"bash — 80×24"}},
            {"Mail", 0xFF3D8BFD, {"받은 편지함 (3)"}},
            {"Preview", 0xFF6C8EBF, {"여름휴가 사진.jpg"}},
        };
        int seed = 0;
        for (const App& a : apps) {
            SimAppSpec spec;
            spec.name = a.name;
            spec.icon = icon(a.colour);
            SimApp& app = sim.launch(spec);
            for (const char* title : a.titles) {
                SimWindowSpec w;
                w.title = title;
                const int width = 700 + (seed % 3) * 150;
                const int height = seed == 5 ? 900 : 520 + (seed % 2) * 80;
                w.bounds = Rect(60 + 30 * seed, 60 + 20 * seed, width, height);
                const WindowId id = sim.open(app, w);
                looks[id] = {a.colour, 0xFFF4F4F6, seed};
                ++seed;
            }
        }
        // A minimised window and a hidden application.
        SimAppSpec music;
        music.name = "Music";
        music.icon = icon(0xFFFA2D48);
        SimApp& m = sim.launch(music);
        SimWindowSpec w;
        w.title = "재생 목록";
        w.bounds = Rect(200, 200, 800, 560);
        const WindowId mini = sim.open(m, w);
        looks[mini] = {0xFFFA2D48, 0xFFFFFFFF, 9};
        sim.minimize(mini);
        SimAppSpec notes;
        notes.name = "Notes";
        notes.icon = icon(0xFF7CB342);
        SimApp& n = sim.launch(notes);
        w.title = "회의록";
        const WindowId hidden = sim.open(n, w);
        looks[hidden] = {0xFF7CB342, 0xFFFFFFFF, 4};
        sim.hide(n);
        sim.focus(sim.stacking().back());
        sim.capture().contents = [this](std::uint32_t id, int w, int h) -> std::optional<Image> {
            auto look = looks.find(id);
            if (look == looks.end()) return std::nullopt;
            return picture(w, h, look->second.bar, look->second.page, look->second.seed);
        };

        program = std::make_unique<Program>(platform, panel, MacDesktop::maker(platform));
        // Thumbnails kept as large as the tiles draw them at this ratio, as the program does.
        program->thumbnails.pixelRatio = [] { return qApp->devicePixelRatio(); };
        program->launch();
        sim.dispatch().runUntilIdle(30);
    }
    ~Scene() {
        program->tap.stop();
        sim.dispatch().drain();
    }
    void key(std::int64_t code) {
        sim.keys().keyDown(code);
        sim.keys().keyUp(code);
    }
    void letters(const std::string& s) {
        for (char c : s)
            for (const KeyTap::LetterKey& k : KeyTap::letters)
                if (k.letter == c) key(k.code);
    }
    void settle() {
        sim.dispatch().runFor(1.5);
        QCoreApplication::sendPostedEvents();
    }
    bool save(const QString& path) {
        QWidget* w = panel.window();
        const qreal ratio = w->devicePixelRatioF();
        const int margin = 24;
        QImage out((w->size() + QSize(2 * margin, 2 * margin)) * ratio,
                   QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        // A desktop-like backdrop so the translucent panel reads as it does on screen.
        out.fill(QColor(72, 86, 110));
        QImage panelImage(w->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        panelImage.setDevicePixelRatio(ratio);
        // Drawn once to learn the pixel ratio, then again once the tiles' good copies of their
        // thumbnails at that ratio are made, as they are on screen a moment later.
        w->render(&panelImage, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int turn = 0; turn < 10000 && !FaceQueue::shared().idle(); ++turn)
            QCoreApplication::sendPostedEvents();
        panelImage.fill(Qt::transparent);
        w->render(&panelImage, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter p(&out);
        p.drawImage(QPointF(margin, margin), panelImage);
        p.end();
        return out.save(path);
    }
};

}  // namespace

int main(int argc, char** argv) {
    double ratio = 1;
    const bool withRatio = argc == 4 && std::string(argv[2]) == "--ratio";
    if (withRatio) {
        char* end = nullptr;
        ratio = std::strtod(argv[3], &end);
        if (*end || !(ratio >= 1 && ratio <= 4)) ratio = 0;
    }
    if ((argc != 2 && !withRatio) || ratio == 0) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--ratio R]  (R from 1 to 4)\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The toolkit's own scaling, as a user's setting gives it: every widget at R pixels per point.
    if (ratio != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(ratio));
    QApplication qt(argc, argv);
    const QString suffix =
        ratio == 1 ? QString() : QStringLiteral("@%1x").arg(QString::number(ratio));
    auto name = [&](const char* base) { return QString::fromUtf8(base) + suffix + ".png"; };
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    {
        Scene scene;
        scene.sim.keys().flagsChanged(kFlagCommand | kFlagControl);
        scene.key(KeyTap::kTab);
        scene.sim.keys().flagsChanged(0);
        scene.settle();
        scene.key(KeyTap::kRightArrow);
        scene.settle();
        ok &= scene.save(dir.filePath(name("panel")));
        scene.letters("zk");  // ㅋㅏ: 카카오톡
        scene.settle();
        ok &= scene.save(dir.filePath(name("panel-search")));
        scene.letters("xq");
        scene.settle();
        ok &= scene.save(dir.filePath(name("panel-empty")));
    }
    if (!ok) std::fprintf(stderr, "could not write the pictures\n");
    return ok ? 0 : 1;
}
