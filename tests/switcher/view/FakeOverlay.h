#pragma once

#include <QImage>
#include <QPointF>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Overlay.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace pennik {

// Reading pixels Qt painted: its raster engine hands large fills to its own thread pool,
// synchronised inside Qt where the race detector cannot see it, which would then report (and
// suppress, slowly) every word read. Such reads are left out of its checks.
struct PaintedPixelReads {
#if defined(__SANITIZE_THREAD__)
    PaintedPixelReads() {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    }
    ~PaintedPixelReads() {
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
#else
    PaintedPixelReads() {}
#endif
    PaintedPixelReads(const PaintedPixelReads&) = delete;
    PaintedPixelReads& operator=(const PaintedPixelReads&) = delete;
};

// Whether two pictures have the same size and pixels.
inline bool samePicture(const QImage& a, const QImage& b) {
    PaintedPixelReads reads;
    return a == b;
}

// An overlay that copies the pictures it is given, as a compositor's buffer takes them, and a
// pointer to play on it.
class FakeOverlay : public Overlay {
  public:
    double scale = 1;
    Image image;
    Rect frame;
    double shownScale = 0;
    int shows = 0;
    std::optional<Rect> changed;  // what the last picture said it changed; none: all of it

    void show(const Image& picture, const Rect& at, double pixelsPerPoint) override {
        PaintedPixelReads reads;
        image = Image{picture.width, picture.height,
                      std::make_shared<const std::vector<std::uint32_t>>(*picture.pixels)};
        changed.reset();
        frame = at;
        shownScale = pixelsPerPoint;
        shown_ = true;
        ++shows;
    }
    void showChanged(const Image& picture, const Rect& at, double pixelsPerPoint,
                     const Rect& part) override {
        show(picture, at, pixelsPerPoint);
        changed = part;
    }
    void hide() override { shown_ = false; }
    bool isShown() const override { return shown_; }
    double scaleAt(const Rect&) const override { return scale; }

    // The last picture as an image of its own.
    QImage picture() const {
        if (image.empty()) return QImage();
        return QImage(reinterpret_cast<const uchar*>(image.pixels->data()), image.width,
                      image.height, static_cast<qsizetype>(image.width) * 4,
                      QImage::Format_ARGB32_Premultiplied)
            .copy();
    }

    void pointer(Pointer::Kind kind, QPointF at, int button = 0, double delta = 0) {
        if (onPointer) onPointer(Pointer{kind, Point{at.x(), at.y()}, button, delta});
    }
    void click(QPointF at, int button = 1) {
        pointer(Pointer::Kind::enter, at);
        pointer(Pointer::Kind::press, at, button);
        pointer(Pointer::Kind::release, at, button);
    }

  private:
    bool shown_ = false;
};

}  // namespace pennik
