#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Image.h"
#include "switcher/view/ViewStyle.h"

namespace pennik {

class CloseMark;
class FaceQueue;

// One window of the switcher list: a small icon and the title in the header,
// the thumbnail (or a big application icon) below, the position number, a
// badge for minimised or hidden windows, and a close mark under the mouse.
// Reports a pick (click, accessibility press) and a close (click on the close
// mark, middle click) and knows nothing else of the switcher. Coordinates are
// the tile's own, origin at its top left. Main thread only.
class TileView : public QWidget {
  public:
    // Where each part goes in a tile of this size.
    struct Layout {
        QRectF icon, closeMark, number, title, area, preview, bigIcon, badge;
    };
    // What the flags make of the tile's look.
    struct Look {
        int border = 0;  // in the accent colour
        QColor borderColour;
        QColor background;
        QColor previewBackground;  // the faint placeholder behind the big icon
        bool closeMarkVisible = false;
        bool numberVisible = true;
        QColor closeTint;
        QColor closeBackground;
        double previewOpacity = 1;
    };
    static constexpr double kCloseMargin = 3;

    TileView(std::uint32_t id, QWidget* parent);
    ~TileView() override;

    std::uint32_t id() const { return id_; }

    // Contents. Each setter does nothing when the value is unchanged, so a
    // redraw repaints only what changed.
    void setTitle(const QString& title);
    void setNumber(const QString& number);
    void setBadge(const QString& badge);
    void setIcon(const std::optional<Image>& icon);  // the small icon and the big one
    // The thumbnail: the big icon hides while there is one.
    void setPreview(const std::optional<Image>& preview);
    // The name assistive technology reads, and the description after it.
    void setAccessibilityLabel(const QString& label, const QString& description = QString());
    void setSelected(bool selected);

    const QString& title() const { return title_; }
    const QString& number() const { return number_; }
    const QString& badge() const { return badge_; }
    bool hasPreview() const { return !preview_.isNull(); }
    // The thumbnail's pixels: those of the image handed in, never a copy.
    const QImage& previewImage() const { return preview_; }
    bool isSelected() const { return selected_; }
    bool hovering() const { return hovering_; }
    bool onCloseMark() const { return onCloseMark_; }
    CloseMark* closeMark() const { return closeMark_; }
    // How often the tile's look was painted anew; drawing it again unchanged does not count.
    int facesPainted() const { return facesPainted_; }
    // Whether the face drawn on screen shows the tile as it is now (a grab always does).
    bool faceCurrent() const { return !face_.isNull() && faceCurrent_ && !faceSampled_; }

    // Paints the face ahead of the tile's first showing, on a coming turn of the event loop,
    // so that showing it is a copy of pixels.
    void prepare();

    Layout layout() const;
    Look look() const;

    std::function<void()> onPick;
    std::function<void()> onClose;

    // The accessibility press: picks, and is handled even without a callback.
    bool accessibilityPress();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    friend class FaceQueue;

    void refresh();
    void changed();  // the look changed: paint the face again
    bool fits(qreal ratio) const;
    void paintFaceNow(qreal ratio);
    // Draws the face; false when the thumbnail was only sampled, its good copy not yet made.
    bool paintFace(QPainter& p, qreal ratio);
    // One piece of the queue's work for this tile; false when there was nothing to do.
    bool work();
    bool overCloseMark(QPointF at) const;
    QRectF closeHitFrame() const;
    static void call(const std::function<void()>& callback);

    const std::uint32_t id_;
    QString title_;
    QString number_;
    QString badge_;
    std::optional<Image> iconSource_;
    std::optional<Image> previewSource_;
    QImage icon_;     // shares iconSource_'s pixels
    QImage preview_;  // shares previewSource_'s pixels
    // Renditions at the size and pixel ratio they are drawn at, made on first paint.
    QPixmap previewShown_;
    QPixmap iconShown_;
    QPixmap bigIconShown_;
    QPixmap face_;              // the whole tile as last painted
    bool faceCurrent_ = false;  // face_ shows the tile's present contents and look
    bool faceSampled_ = false;  // face_ shows a quick sampling of the thumbnail
    bool queued_ = false;       // waits in the face queue
    int facesPainted_ = 0;
    CloseMark* closeMark_ = nullptr;  // made on the first hover
    bool hovering_ = false;
    bool selected_ = false;
    bool onCloseMark_ = false;
};

}  // namespace pennik
