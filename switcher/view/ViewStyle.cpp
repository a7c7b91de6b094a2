#include "switcher/view/ViewStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <memory>

namespace pennik::ViewStyle {

QString family() {
    static const QString chosen = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name :
             {"Noto Sans CJK KR", "Noto Sans KR", "NanumGothic", "NanumBarunGothic", "NanumSquare"})
            if (families.contains(QString::fromUtf8(name))) return QString::fromUtf8(name);
        const QStringList korean = QFontDatabase::families(QFontDatabase::Korean);
        return korean.isEmpty() ? QFont().family() : korean.front();
    }();
    return chosen;
}

QFont font(double points, QFont::Weight weight) {
    QFont f(family());
    // Qt's point sizes go through the logical DPI; ours are pixels at 1×.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    f.setPointSizeF(points * 72.0 / dpi);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont digitsFont(double points, QFont::Weight weight) {
    QFont f = font(points, weight);
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return f;
}

Appearance appearance(const QWidget& widget) {
    return widget.palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark
                                                                      : Appearance::light;
}

QColor label(Appearance a) {
    return a == Appearance::dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

QColor secondaryLabel(Appearance a) {
    return a == Appearance::dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
}

QColor accent(Appearance a) {
    return a == Appearance::dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor red(Appearance a) {
    return a == Appearance::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QImage share(const Image& image, bool opaque) {
    if (image.empty() || image.pixels->size() < static_cast<std::size_t>(image.width) *
                                                    static_cast<std::size_t>(image.height))
        return QImage();
    auto* keep = new std::shared_ptr<const std::vector<std::uint32_t>>(image.pixels);
    return QImage(
        reinterpret_cast<const uchar*>(image.pixels->data()), image.width, image.height,
        static_cast<qsizetype>(image.width) * 4,
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32,
        [](void* p) { delete static_cast<std::shared_ptr<const std::vector<std::uint32_t>>*>(p); },
        keep);
}

}  // namespace pennik::ViewStyle
