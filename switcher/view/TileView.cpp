#include "switcher/view/TileView.h"

#include <QBackingStore>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>

#include "switcher/view/CloseMark.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/Renditions.h"
#include "switcher/view/TileAccessible.h"

namespace pennik {

namespace {

const QFont& titleFont() {
    static const QFont f = ViewStyle::font(12.5);
    return f;
}
const QFont& numberFont() {
    static const QFont f = ViewStyle::digitsFont(11, QFont::Medium);
    return f;
}
const QFont& badgeFont() {
    static const QFont f = ViewStyle::font(11, QFont::Medium);
    return f;
}

bool samePixels(const std::optional<Image>& a, const std::optional<Image>& b) {
    if (!a || !b) return !a && !b;
    return a->pixels == b->pixels && a->width == b->width && a->height == b->height;
}

// The rendition of `image` at `target` points, from the shared ones unless the tile's own fits.
void renderInto(QPixmap& shown, const Image& source, const QImage& image, QSizeF target,
                qreal ratio) {
    if (!shown.isNull() && shown.devicePixelRatio() == ratio &&
        shown.size() == Renditions::pixelSize(target, ratio))
        return;
    shown = Renditions::shared().get(source, image, target, ratio);
}

// Any client names its own window: the embeddings, overrides and isolates
// in a title are dropped, so that it reads in the order its letters have
// ("evil" cannot show as "live"). Marks stay; they reorder nothing.
QString withoutBidiControls(const QString& title) {
    QString out = title;
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    });
    return out;
}

}  // namespace

TileView::TileView(std::uint32_t id, QWidget* parent) : QWidget(parent), id_(id) {
    TileAccessible::install();
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
}

TileView::~TileView() = default;

void TileView::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    changed();
}

void TileView::setNumber(const QString& number) {
    if (number == number_) return;
    number_ = number;
    changed();
}

void TileView::setBadge(const QString& badge) {
    if (badge == badge_) return;
    badge_ = badge;
    changed();
}

void TileView::setIcon(const std::optional<Image>& icon) {
    if (samePixels(icon, iconSource_)) return;
    iconSource_ = icon;
    icon_ = icon ? ViewStyle::share(*icon, false) : QImage();
    iconShown_ = QPixmap();
    bigIconShown_ = QPixmap();
    changed();
}

void TileView::setPreview(const std::optional<Image>& preview) {
    if (samePixels(preview, previewSource_)) return;
    previewSource_ = preview;
    preview_ = preview ? ViewStyle::share(*preview, true) : QImage();
    previewShown_ = QPixmap();
    changed();
}

void TileView::setAccessibilityLabel(const QString& label, const QString& description) {
    // Each change is told to assistive technology: only real ones.
    if (label != accessibleName()) setAccessibleName(label);
    if (description != accessibleDescription()) setAccessibleDescription(description);
}

void TileView::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    refresh();
}

TileView::Layout TileView::layout() const {
    const double w = width();
    const double h = height();
    Layout l;
    l.icon = QRectF(10, 8, 18, 18);
    l.closeMark = QRectF(w - 30, 6, 22, 22);
    l.number = QRectF(w - 26, 10, 14, 15);
    l.title = QRectF(34, 9, std::max(0.0, w - 68), 17);
    l.area = QRectF(8, 34, w - 16, h - 42);
    const QPointF centre = l.area.center();
    if (!preview_.isNull()) {
        const double iw = preview_.width();
        const double ih = preview_.height();
        const double s = std::min(l.area.width() / iw, l.area.height() / ih);
        const QSizeF size(iw * s, ih * s);
        l.preview = QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                           size.width(), size.height());
    } else {
        l.preview = l.area;
    }
    const double b = std::min(l.area.height() * 0.6, 72.0);
    l.bigIcon = QRectF(centre.x() - b / 2, centre.y() - b / 2, b, b);
    const double bw = QFontMetricsF(badgeFont()).horizontalAdvance(badge_);
    l.badge = QRectF(l.area.center().x() - bw / 2 - 6, l.area.bottom() - 24, bw + 12, 17);
    return l;
}

TileView::Look TileView::look() const {
    const ViewStyle::Appearance a = ViewStyle::appearance(*this);
    const QColor labelColour = ViewStyle::label(a);
    Look k;
    k.border = selected_ ? 3 : 0;
    k.borderColour = ViewStyle::accent(a);
    k.background = selected_   ? ViewStyle::withAlpha(labelColour, 0.1)
                   : hovering_ ? ViewStyle::withAlpha(labelColour, 0.07)
                               : QColor(Qt::transparent);
    k.previewBackground =
        hasPreview() ? QColor(Qt::transparent) : ViewStyle::withAlpha(labelColour, 0.06);
    k.closeMarkVisible = hovering_;
    k.numberVisible = !hovering_;
    k.closeTint = onCloseMark_ ? QColor(Qt::white) : labelColour;
    k.closeBackground = onCloseMark_ ? ViewStyle::red(a) : QColor(Qt::transparent);
    k.previewOpacity = badge_.isEmpty() ? 1.0 : 0.6;
    return k;
}

void TileView::refresh() {
    const Look k = look();
    if (k.closeMarkVisible && !closeMark_) {
        closeMark_ = new CloseMark(this);
        closeMark_->setGeometry(layout().closeMark.toRect());
    }
    if (closeMark_) {
        closeMark_->setColours(k.closeTint, k.closeBackground);
        closeMark_->setVisible(k.closeMarkVisible);
    }
    changed();
}

void TileView::resizeEvent(QResizeEvent*) {
    if (closeMark_) closeMark_->setGeometry(layout().closeMark.toRect());
}

void TileView::changed() {
    faceCurrent_ = false;
    if (face_.isNull()) {
        update();  // nothing to show meanwhile: painted when it is shown
        return;
    }
    // The last face stays up until the new one is ready.
    FaceQueue::shared().add(this);
}

void TileView::prepare() {
    if (!faceCurrent()) FaceQueue::shared().add(this);
}

void TileView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) changed();
    QWidget::changeEvent(event);
}

bool TileView::fits(qreal ratio) const {
    return !face_.isNull() && face_.devicePixelRatio() == ratio &&
           face_.size() == Renditions::pixelSize(QSizeF(size()), ratio);
}

void TileView::paintFaceNow(qreal ratio) {
    face_ = QPixmap(Renditions::pixelSize(QSizeF(size()), ratio));
    face_.setDevicePixelRatio(ratio);
    face_.fill(Qt::transparent);
    QPainter onFace(&face_);
    faceSampled_ = !paintFace(onFace, ratio);
    faceCurrent_ = true;
    ++facesPainted_;
    if (faceSampled_) FaceQueue::shared().add(this);
}

bool TileView::work() {
    // Dropped from the panel: nothing is worth drawing for it.
    if (isHidden()) return false;
    const qreal ratio = face_.isNull() ? devicePixelRatioF() : face_.devicePixelRatio();
    if (faceCurrent_ && !faceSampled_ && fits(ratio)) return false;
    if (hasPreview()) {
        const QSizeF target = layout().preview.size();
        if (Renditions::shared().find(*previewSource_, target, ratio).isNull()) {
            // Scaling reads every pixel of the thumbnail: a piece of its own, the face next.
            previewShown_ = Renditions::shared().get(*previewSource_, preview_, target, ratio);
            faceCurrent_ = false;
            FaceQueue::shared().addFirst(this);
            return true;
        }
    }
    paintFaceNow(ratio);
    update();
    return true;
}

void TileView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The pixel ratio of what is painted into: the screen's, or an image's.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    // On screen, a face that is out of date stays up until the queue has the new one: a tile
    // that only moved, or was painted over, or changed a moment ago is a copy of pixels. A
    // grab or a render draws the tile as it is now.
    QBackingStore* store = window()->backingStore();
    const bool onScreen = store && target == store->paintDevice();
    // A window kept off screen is seen only through its renders: the toolkit's own store of
    // it is never shown, and painting there at another pixel ratio would paint faces twice.
    if (onScreen && window()->testAttribute(Qt::WA_DontShowOnScreen)) return;
    if (!fits(ratio) || (!onScreen && !faceCurrent_)) paintFaceNow(ratio);
    p.drawPixmap(0, 0, face_);
}

bool TileView::paintFace(QPainter& p, qreal ratio) {
    const Layout l = layout();
    const Look k = look();
    const ViewStyle::Appearance a = ViewStyle::appearance(*this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF bounds = QRectF(rect());
    QPainterPath tileShape;
    tileShape.addRoundedRect(bounds, 9, 9);
    if (k.background.alpha() > 0) p.fillPath(tileShape, k.background);

    // The thumbnail area: the preview, or the placeholder and the big icon.
    QPainterPath previewShape;
    previewShape.addRoundedRect(l.preview, 5, 5);
    bool good = true;
    if (hasPreview()) {
        const QSize pixels = Renditions::pixelSize(l.preview.size(), ratio);
        if (previewShown_.isNull() || previewShown_.devicePixelRatio() != ratio ||
            previewShown_.size() != pixels)
            previewShown_ = Renditions::shared().find(*previewSource_, l.preview.size(), ratio);
        p.save();
        p.setClipPath(previewShape);
        p.setOpacity(k.previewOpacity);
        if (!previewShown_.isNull()) {
            p.drawPixmap(l.preview.topLeft(), previewShown_);
        } else {
            // Scaling a thumbnail well reads every one of its pixels: the frame shows a
            // quick sampling of it now, and the queue paints the good copy a moment later.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(l.preview, preview_);
            good = false;
        }
        p.restore();
    } else {
        p.fillPath(previewShape, k.previewBackground);
        if (!icon_.isNull() && l.bigIcon.width() > 0) {
            renderInto(bigIconShown_, *iconSource_, icon_, l.bigIcon.size(), ratio);
            p.drawPixmap(l.bigIcon.topLeft(), bigIconShown_);
        }
    }

    if (!icon_.isNull()) {
        renderInto(iconShown_, *iconSource_, icon_, l.icon.size(), ratio);
        p.drawPixmap(l.icon.topLeft(), iconShown_);
    }

    if (l.title.width() > 0 && !title_.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(ViewStyle::label(a));
        const QString shown =
            QFontMetricsF(titleFont())
                .elidedText(withoutBidiControls(title_), Qt::ElideRight, l.title.width());
        p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    if (k.numberVisible && !number_.isEmpty()) {
        p.setFont(numberFont());
        p.setPen(ViewStyle::secondaryLabel(a));
        p.drawText(l.number, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, number_);
    }

    if (!badge_.isEmpty()) {
        QPainterPath badgeShape;
        badgeShape.addRoundedRect(l.badge, 5, 5);
        p.fillPath(badgeShape, QColor(0, 0, 0, 153));
        p.setFont(badgeFont());
        p.setPen(Qt::white);
        p.drawText(l.badge, Qt::AlignCenter | Qt::TextSingleLine, badge_);
    }

    if (k.border > 0) {
        // Inside the tile's bounds, as a layer's border is.
        QPainterPath border;
        const double inset = k.border / 2.0;
        border.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), 9 - inset, 9 - inset);
        p.setPen(QPen(k.borderColour, k.border));
        p.setBrush(Qt::NoBrush);
        p.drawPath(border);
    }
    return good;
}

QRectF TileView::closeHitFrame() const {
    return layout().closeMark.adjusted(-kCloseMargin, -kCloseMargin, kCloseMargin, kCloseMargin);
}

bool TileView::overCloseMark(QPointF at) const {
    return closeHitFrame().contains(at);
}

void TileView::enterEvent(QEnterEvent*) {
    hovering_ = true;
    refresh();
}

void TileView::mouseMoveEvent(QMouseEvent* event) {
    const bool over = overCloseMark(event->position());
    // Most moves stay within the same part of the tile: nothing to paint again.
    if (hovering_ && over == onCloseMark_) return;
    hovering_ = true;
    onCloseMark_ = over;
    refresh();
}

void TileView::leaveEvent(QEvent*) {
    hovering_ = false;
    onCloseMark_ = false;
    refresh();
}

void TileView::mousePressEvent(QMouseEvent* event) {
    // Consumed: nothing happens until the button comes up.
    event->accept();
}

void TileView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::MiddleButton) {
        call(onClose);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // A press dragged off the tile is abandoned.
    if (!QRectF(rect()).contains(at)) return;
    call(overCloseMark(at) ? onClose : onPick);
}

bool TileView::accessibilityPress() {
    call(onPick);
    return true;
}

void TileView::call(const std::function<void()>& callback) {
    // A copy: the call may replace the tile's callbacks or drop the tile.
    if (auto copy = callback) copy();
}

}  // namespace pennik
