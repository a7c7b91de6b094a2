/*
 * Caches scaled pixmaps in a list ordered by use, with a hash map from source address and pixel
 * size to the list node. get() tries find() first, then scales, stores and trims to the budget.
 * List, map and byte total must change together, which is why single removals go through erase().
 */
#include "switcher/view/Renditions.h"

#include <algorithm>
#include <functional>

namespace pennik {

Renditions& Renditions::shared() {
    static Renditions* one = new Renditions;  // never destroyed: pixmaps outlive no QApplication
    return *one;
}

std::size_t Renditions::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<const void*>()(k.source);
    h ^= std::hash<int>()(k.width) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<int>()(k.height) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

QSize Renditions::pixelSize(QSizeF target, qreal ratio) {
    // At least one pixel each way, so a tiny target never asks for an empty pixmap.
    return QSize(std::max(1, qRound(target.width() * ratio)),
                 std::max(1, qRound(target.height() * ratio)));
}

QPixmap Renditions::find(const Image& source, QSizeF target, qreal ratio) {
    if (!source.pixels) return QPixmap();
    const QSize size = pixelSize(target, ratio);
    auto found = byKey_.find(Key{source.pixels.get(), size.width(), size.height()});
    if (found == byKey_.end()) return QPixmap();
    Entry& entry = *found->second;
    // The same address may hold other pixels once the first ones are gone.
    const bool same = !entry.source.owner_before(source.pixels) &&
                      !source.pixels.owner_before(entry.source) && !entry.source.expired();
    // The key lacks the ratio: 100 points at 2 and 200 points at 1 both ask for 200 pixels and
    // share one slot, so a mismatch evicts the entry.
    if (!same || entry.pixmap.devicePixelRatio() != ratio) {
        erase(found->second);
        return QPixmap();
    }
    // Splicing relinks the node, so the iterator kept in byKey_ stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return entry.pixmap;
}

QPixmap Renditions::get(const Image& source, const QImage& pixels, QSizeF target, qreal ratio) {
    if (pixels.isNull() || !source.pixels) return QPixmap();
    if (QPixmap known = find(source, target, ratio); !known.isNull()) return known;
    const QSize size = pixelSize(target, ratio);
    const Key key{source.pixels.get(), size.width(), size.height()};
    QPixmap made =
        QPixmap::fromImage(pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    made.setDevicePixelRatio(ratio);
    ++scalings_;
    // A 200 by 100 pixmap of depth 32 counts as 80000 bytes.
    const std::size_t bytes = static_cast<std::size_t>(made.width()) *
                              static_cast<std::size_t>(made.height()) *
                              static_cast<std::size_t>(std::max(1, made.depth() / 8));
    entries_.push_front(Entry{key, source.pixels, made, bytes});
    byKey_[key] = entries_.begin();
    bytes_ += bytes;
    trim();
    return made;
}

// The newest entry stays even if it alone exceeds the budget.
void Renditions::trim() {
    while (bytes_ > budget_ && entries_.size() > 1) erase(std::prev(entries_.end()));
}

void Renditions::sweep() {
    for (auto at = entries_.begin(); at != entries_.end();)
        at = at->source.expired() ? erase(at) : std::next(at);
}

std::list<Renditions::Entry>::iterator Renditions::erase(std::list<Entry>::iterator at) {
    bytes_ -= at->bytes;
    // The key lives in the node, so the map entry goes before the node is freed.
    byKey_.erase(at->key);
    return entries_.erase(at);
}

void Renditions::clear() {
    entries_.clear();
    byKey_.clear();
    bytes_ = 0;
}

}  // namespace pennik
