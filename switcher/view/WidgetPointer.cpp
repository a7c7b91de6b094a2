#include "switcher/view/WidgetPointer.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <vector>

namespace pennik {

namespace {

Qt::MouseButton qtButton(int button) {
    switch (button) {
        case 1:
            return Qt::LeftButton;
        case 2:
            return Qt::MiddleButton;
        case 3:
            return Qt::RightButton;
        default:
            return Qt::NoButton;
    }
}

QWidget* parentOf(QWidget* w) {
    return w->isWindow() ? nullptr : w->parentWidget();
}

}  // namespace

QWidget* WidgetPointer::widgetAt(QPointF at) const {
    // Widgets transparent for the mouse (the close mark, the labels) are passed over.
    QWidget* child = window_->childAt(at.toPoint());
    return child ? child : window_.data();
}

void WidgetPointer::deliver(const Overlay::Pointer& event) {
    if (!window_) return;
    const QPointF at(event.at.x, event.at.y);
    using Kind = Overlay::Pointer::Kind;
    switch (event.kind) {
        case Kind::enter:
        case Kind::move: {
            QWidget* target = widgetAt(at);
            // While a button is down the widget it went down on keeps the pointer.
            if (!pressed_) cross(target, at);
            mouse(QEvent::MouseMove, pressed_ ? pressed_.data() : target, at, Qt::NoButton);
            break;
        }
        case Kind::press: {
            const Qt::MouseButton button = qtButton(event.button);
            if (button == Qt::NoButton || buttons_.testFlag(button)) return;
            if (!pressed_) {
                QWidget* target = widgetAt(at);
                cross(target, at);
                pressed_ = target;
            }
            buttons_ |= button;
            mouse(QEvent::MouseButtonPress, pressed_, at, button);
            break;
        }
        case Kind::release: {
            const Qt::MouseButton button = qtButton(event.button);
            // Pressed before the picture was there: the press went elsewhere, and so does this.
            if (!buttons_.testFlag(button)) return;
            buttons_ &= ~Qt::MouseButtons(button);
            QPointer<QWidget> target = pressed_;
            if (!buttons_) pressed_ = nullptr;
            mouse(QEvent::MouseButtonRelease, target, at, button);
            // What the release picked may have changed the widgets under the pointer.
            if (!buttons_) cross(widgetAt(at), at);
            break;
        }
        case Kind::leave:
            pressed_ = nullptr;
            buttons_ = Qt::NoButton;
            cross(nullptr, at);
            break;
        case Kind::scroll:
            wheel(widgetAt(at), at, event.delta);
            break;
    }
}

void WidgetPointer::reset() {
    under_ = nullptr;
    pressed_ = nullptr;
    buttons_ = Qt::NoButton;
}

void WidgetPointer::cross(QWidget* to, QPointF at) {
    if (to == under_) return;
    std::vector<QPointer<QWidget>> into;  // `to` and its parents, up to the window
    for (QWidget* w = to; w; w = parentOf(w)) into.emplace_back(w);
    auto inside = [&into](QWidget* w) {
        for (const QPointer<QWidget>& p : into)
            if (p == w) return true;
        return false;
    };
    QWidget* shared = nullptr;
    std::vector<QPointer<QWidget>> left;
    for (QWidget* w = under_; w; w = parentOf(w)) {
        if (inside(w)) {
            shared = w;
            break;
        }
        left.emplace_back(w);
    }
    under_ = to;
    for (const QPointer<QWidget>& w : left) {
        if (!w) continue;
        w->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
    const QPointF global = window_->mapToGlobal(at);
    for (auto w = into.rbegin(); w != into.rend(); ++w) {
        if (!*w || *w == shared) {
            if (*w == shared) shared = nullptr;  // the ones below it are entered
            continue;
        }
        if (shared) continue;  // above the shared parent: the pointer was already in it
        (*w)->setAttribute(Qt::WA_UnderMouse, true);
        QEnterEvent enter((*w)->mapFrom(window_, at), at, global);
        QApplication::sendEvent(*w, &enter);
    }
}

void WidgetPointer::mouse(QEvent::Type type, QWidget* target, QPointF at, Qt::MouseButton button) {
    if (!target) return;
    QMouseEvent event(type, target->mapFrom(window_, at), at, window_->mapToGlobal(at), button,
                      buttons_, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void WidgetPointer::wheel(QWidget* target, QPointF at, double delta) {
    // A wheel's notch is 15 degrees on both sides: Qt counts eighths of one, up positive.
    const int y = static_cast<int>(std::lround(-delta));
    const QPoint angle(0, static_cast<int>(std::lround(-delta * 8)));
    const QPointF global = window_->mapToGlobal(at);
    // The toolkit passes a wheel it made itself to no parent: done here, as for the real one.
    for (QPointer<QWidget> w = target; w; w = parentOf(w)) {
        QWheelEvent event(w->mapFrom(window_, at), global, QPoint(0, y), angle, buttons_,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QApplication::sendEvent(w, &event);
        if (event.isAccepted()) break;
    }
}

}  // namespace pennik
