#include "switcher/view/QtPanel.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "switcher/view/AllDesktops.h"
#include "switcher/view/Backdrop.h"
#include "switcher/view/Compositing.h"
#include "switcher/view/NoticeAccessible.h"
#include "switcher/view/OverlayScrollBar.h"
#include "switcher/view/PanelAccessible.h"
#include "switcher/view/QtGeometry.h"
#include "switcher/view/Renditions.h"
#include "switcher/view/TileView.h"
#include "switcher/view/ViewStyle.h"

namespace pennik {

namespace {

QString text(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void place(QLabel& label, const PanelModel::Label& model, double panelHeight) {
    label.setText(text(model.text));
    label.setGeometry(QtGeometry::fromBottom(model.frame, panelHeight));
    label.setVisible(!model.hidden);
}

void tell(QObject* object, QAccessible::Event type) {
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

void tellActive(QWidget* window) {
    QAccessible::State changed;
    changed.active = true;
    QAccessibleStateChangeEvent event(window, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

QtPanel::QtPanel(Screens& screens, Shown shown) : screens_(screens), shown_(shown) {}

QtPanel::~QtPanel() = default;

QWidget* QtPanel::window() const {
    return window_.get();
}

void QtPanel::build() {
    if (window_) return;
    PanelAccessible::install();
    window_ = std::make_unique<Backdrop>();
    window_->setAccessibleName(QString::fromUtf8(kAccessibleName));
    // Floating above everything, never focused: the application the user is
    // leaving stays active until the switch. Outside the window manager's
    // care, too: one that puts managed windows away while the desktop is
    // shown would put the panel away with them.
    // Off screen, no stacking to ask for: a plain window, which the toolkit does not raise.
    window_->setWindowFlags(shown_ == Shown::offScreen
                                ? Qt::Window | Qt::FramelessWindowHint |
                                      Qt::WindowDoesNotAcceptFocus
                                : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                      Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setFocusPolicy(Qt::NoFocus);
    window_->setMouseTracking(true);
    if (shown_ == Shown::offScreen) window_->setAttribute(Qt::WA_DontShowOnScreen);

    scroll_ = new QScrollArea(window_.get());
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QString());
    content_ = new QWidget;
    content_->setMouseTracking(true);
    scroll_->setWidget(content_);
    content_->setAutoFillBackground(false);  // setWidget turns it on: the backdrop shows through
    scroll_->viewport()->setMouseTracking(true);

    bar_ = new OverlayScrollBar(scroll_->verticalScrollBar(), window_.get());

    search_ = new QLabel(window_.get());
    search_->setFont(ViewStyle::font(kSearchFontSize, QFont::DemiBold));
    search_->setAlignment(Qt::AlignCenter);
    search_->setTextFormat(Qt::PlainText);
    search_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette searchColours = search_->palette();
    searchColours.setColor(QPalette::WindowText, ViewStyle::label(ViewStyle::Appearance::dark));
    search_->setPalette(searchColours);

    // Marked before anything asks for its accessible interface, which is then kept.
    empty_ = new QLabel;
    NoticeAccessible::mark(*empty_);
    empty_->setParent(window_.get());
    empty_->setText(QString::fromUtf8(PanelModel::kEmptyText));
    empty_->setFont(ViewStyle::font(kEmptyFontSize));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette emptyColours = empty_->palette();
    emptyColours.setColor(QPalette::WindowText,
                          ViewStyle::secondaryLabel(ViewStyle::Appearance::dark));
    empty_->setPalette(emptyColours);
    search_->hide();
    empty_->hide();
}

double QtPanel::firstScreenHeight() const {
    const std::vector<Screen> all = screens_.screens();
    return all.empty() ? 0 : all.front().frame.maxY();
}

void QtPanel::draw(const PanelModel& model) {
    build();
    const double h = model.frame.height();
    window_->setGeometry(QtGeometry::fromScreen(model.frame, firstScreenHeight()));
    const QSize size = window_->size();
    // The blurred region follows the shape of a panel resized while it is shown.
    if (blurred_ && size != blurredSize_) {
        Compositing::askBlur(*window_, true, Backdrop::kRadius);
        blurredSize_ = size;
    }
    scroll_->setGeometry(0, 0, size.width(), size.height());
    content_->resize(
        size.width(),
        std::max(size.height(), static_cast<int>(std::lround(model.contentSize.height))));
    bar_->setGeometry(size.width() - OverlayScrollBar::kWidth, 0, OverlayScrollBar::kWidth,
                      size.height());
    // The range now, not when a hidden window's resize is finally delivered:
    // the selection scrolls before the panel is first shown.
    QScrollBar* vertical = scroll_->verticalScrollBar();
    vertical->setPageStep(size.height());
    vertical->setRange(0, std::max(0, content_->height() - size.height()));

    std::vector<TileView*> next;
    next.reserve(model.tiles.size());
    frames_.clear();
    frames_.reserve(model.tiles.size());
    selected_ = model.selected;
    std::unordered_set<std::uint32_t> listed;
    listed.reserve(model.tiles.size());
    for (const PanelModel::Tile& t : model.tiles) {
        TileView*& tile = byId_[t.id];
        const bool made = !tile;
        if (made) tile = new TileView(t.id, content_);
        tile->setIcon(t.icon);
        tile->setTitle(text(t.title));
        tile->setNumber(text(t.number));
        tile->setBadge(text(t.badge));
        tile->setAccessibilityLabel(text(t.accessibilityLabel), text(t.badge));
        tile->setPreview(t.preview);
        tile->setGeometry(QtGeometry::fromTopDown(t.frame));
        tile->setSelected(t.selected);
        tile->onPick = t.pick;
        tile->onClose = t.close;
        if (made) tile->show();
        next.push_back(tile);
        frames_.push_back(t.frame);
        listed.insert(t.id);
    }
    for (TileView* old : tiles_)
        if (!listed.count(old->id())) {
            byId_.erase(old->id());
            drop(old);
        }
    tiles_ = std::move(next);

    place(*search_, model.searchLabel, h);
    place(*empty_, model.emptyLabel, h);
    // What was typed, for a screen reader: the panel's description.
    const QString query = model.searchLabel.hidden ? QString() : search_->text();
    if (query != window_->accessibleDescription()) window_->setAccessibleDescription(query);
    search_->raise();
    empty_->raise();
    bar_->raise();
    select(model.selected);
}

void QtPanel::prepare(const PanelModel& model) {
    if (isVisible()) return;
    draw(model);
    if (!marked_ && shown_ == Shown::onScreen) {
        AllDesktops::mark(*window_);  // a round trip to the server, better spent now
        marked_ = true;
    }
    for (TileView* tile : tiles_) tile->prepare();
}

bool QtPanel::isVisible() const {
    return window_ && window_->isVisible();
}

void QtPanel::present() {
    build();
    if (shown_ == Shown::offScreen) {
        // Whoever shows the picture composites its alpha and blurs nothing behind it.
        window_->setFill(Backdrop::kOpaqueFill);
        window_->show();
        activeTold_ = QAccessible::isActive();
        if (activeTold_) tellActive(window_.get());
        select(selected_);
        return;
    }
    if (!marked_) AllDesktops::mark(*window_);  // shown on every desktop
    marked_ = false;
    // Asked at each showing: a compositor may have started or gone since the last.
    const Compositing::State composited = Compositing::read();
    window_->setFill(composited.composited && !composited.blurBehind ? Backdrop::kOpaqueFill
                                                                     : Backdrop::kFill);
    if (composited.blurBehind || blurred_) {
        Compositing::askBlur(*window_, composited.blurBehind, Backdrop::kRadius);
        blurred_ = composited.blurBehind;
        blurredSize_ = window_->size();
    }
    window_->show();
    window_->raise();
    activeTold_ = QAccessible::isActive();
    if (activeTold_) tellActive(window_.get());
    select(selected_);  // showing may have reset the scroll position
}

void QtPanel::keepInFront() {
    if (isVisible() && shown_ == Shown::onScreen) window_->raise();
}

void QtPanel::hide() {
    if (!window_) return;
    window_->hide();
    announced_ = nullptr;
    if (activeTold_) {
        activeTold_ = false;
        tellActive(window_.get());  // now inactive
    }
    for (TileView* tile : tiles_) drop(tile);
    tiles_.clear();
    byId_.clear();
    frames_.clear();
    Renditions::shared().sweep();
}

void QtPanel::drop(TileView* tile) {
    // Later: the tile may be the one whose click closed the list.
    tile->onPick = nullptr;
    tile->onClose = nullptr;
    tile->hide();
    tile->deleteLater();
}

void QtPanel::select(int index) {
    selected_ = index;
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setSelected(static_cast<int>(i) == index);
    announce();
    if (index < 0 || index >= static_cast<int>(tiles_.size())) return;
    // Scroll as little as needed to show the tile with its margins.
    const Rect target = PanelModel::scrollTarget(frames_[static_cast<std::size_t>(index)]);
    QScrollBar* bar = scroll_->verticalScrollBar();
    const double top = bar->value();
    const double visible = window_->height();  // the viewport: no frame, no bars beside it
    double value = top;
    if (target.minY() < top)
        value = target.minY();
    else if (target.maxY() > top + visible)
        value = target.maxY() - visible;
    bar->setValue(std::clamp(static_cast<int>(std::lround(value)), bar->minimum(), bar->maximum()));
}

void QtPanel::announce() {
    if (!QAccessible::isActive() || !isVisible()) return;
    TileView* tile = selected_ >= 0 && selected_ < static_cast<int>(tiles_.size())
                         ? tiles_[static_cast<std::size_t>(selected_)]
                         : nullptr;
    QWidget* focus = tile;
    if (!focus && empty_->isVisibleTo(window_.get())) focus = empty_;
    if (focus == announced_) return;
    // A tile that went with the filter is hidden: it says nothing more.
    if (auto* old = dynamic_cast<TileView*>(announced_.data()); old && old->isVisible())
        tell(old, QAccessible::SelectionRemove);
    if (tile) tell(tile, QAccessible::SelectionAdd);
    if (focus) tell(focus, QAccessible::Focus);
    announced_ = focus;
}

void QtPanel::setImage(std::uint32_t id, const Image& image) {
    if (TileView* t = tile(id)) t->setPreview(image);
}

TileView* QtPanel::tile(std::uint32_t id) const {
    auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

bool QtPanel::contains(Point screenPoint) const {
    return isVisible() && frame().contains(screenPoint);
}

Rect QtPanel::frame() const {
    if (!window_) return {};
    const QRect g = window_->geometry();
    const Point origin =
        QtGeometry::toScreen(QPointF(g.left(), g.top() + g.height()), firstScreenHeight());
    return Rect(origin.x, origin.y, g.width(), g.height());
}

}  // namespace pennik
