#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Image.h"

namespace pennik {

// Scaled copies of images at the size and pixel ratio they are drawn at, shared by every
// tile that draws the same pixels at the same size and kept across redraws and openings,
// so that a tile that is made again, moved or shown again never scales its image again.
// An entry knows its source only weakly: it never keeps a thumbnail alive, and one whose
// source is gone is never handed out. Bounded by bytes, least recently used first out.
// Main thread only.
class Renditions {
  public:
    static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

    explicit Renditions(std::size_t budget = kDefaultBudget) : budget_(budget) {}

    // The one instance the tiles share.
    static Renditions& shared();

    // `image` drawn into `target` points at `ratio` device pixels per point; `pixels` is
    // `source`'s pixels as a QImage (sharing them).
    QPixmap get(const Image& source, const QImage& pixels, QSizeF target, qreal ratio);
    // The one already made, or a null pixmap; makes nothing.
    QPixmap find(const Image& source, QSizeF target, qreal ratio);

    // The pixel size a rendition of `target` points has at `ratio`.
    static QSize pixelSize(QSizeF target, qreal ratio);

    std::size_t bytes() const { return bytes_; }
    std::size_t count() const { return entries_.size(); }
    std::size_t scalings() const { return scalings_; }  // made since start, for benchmarks
    // Drops the entries whose source is gone; the rest leave only by the budget.
    void sweep();
    void clear();

  private:
    struct Key {
        const void* source;
        int width, height;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        std::weak_ptr<const std::vector<std::uint32_t>> source;
        QPixmap pixmap;
        std::size_t bytes;
    };

    void trim();
    std::list<Entry>::iterator erase(std::list<Entry>::iterator at);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::size_t scalings_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> byKey_;
};

}  // namespace pennik
