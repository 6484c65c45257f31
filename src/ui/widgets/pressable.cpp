#include "widgets/pressable.h"

#include "style/theme.h"
#include "widgets/accessible_factory.h"
#include "widgets/activation_keys.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(Pressable *widget)
        : QAccessibleWidget(widget, QAccessible::Button) {
        addControllingSignal(QStringLiteral("activated()"));
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<Pressable *>(widget())->activate();
    }
};

} // namespace

Pressable::Pressable(QWidget *parent) : QWidget(parent) {
    installAccessible<Pressable, PressableAccessible>();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void Pressable::activate() {
    emit activated();
}

void Pressable::paintStateLayer(QPainter &painter, const QPainterPath &shape) const {
    const double opacity = _pressed || hasFocus() ? Theme::pressLayer
                           : underMouse()         ? Theme::hoverLayer
                                                  : 0.0;
    if (opacity == 0.0)
        return;
    QColor c = Theme::roles().onSurface;
    c.setAlphaF(opacity);
    painter.fillPath(shape, c);
}

void Pressable::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void Pressable::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        activate();
}

void Pressable::keyPressEvent(QKeyEvent *event) {
    if (isActivationKey(event->key()) && !event->isAutoRepeat()) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Pressable::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::Leave:
        _pressed = false;
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
