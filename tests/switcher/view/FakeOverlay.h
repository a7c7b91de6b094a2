#pragma once

#include <QImage>
#include <QPointF>

#include "platform/Overlay.h"

namespace pennik {

// An overlay that keeps the last picture it was given, and a pointer to play on it.
class FakeOverlay : public Overlay {
  public:
    double scale = 1;
    Image image;
    Rect frame;
    double shownScale = 0;
    int shows = 0;

    void show(const Image& picture, const Rect& at, double pixelsPerPoint) override {
        image = picture;
        frame = at;
        shownScale = pixelsPerPoint;
        shown_ = true;
        ++shows;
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
