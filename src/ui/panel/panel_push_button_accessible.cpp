/*
 * Answers the queries of assistive technology from the button's current fields, keeping no copy,
 * so the change events PanelPushButton sends lead back to fresh values here. A press requested
 * this way runs the same tap() as a pointer or key press, but without the pressed look.
 */
#include "panel/panel_push_button_accessible.h"

#include "panel/panel_push_button.h"

PanelPushButtonAccessible::PanelPushButtonAccessible(PanelPushButton *button)
    : QAccessibleWidget(button, QAccessible::Button) {}

PanelPushButton *PanelPushButtonAccessible::_button() const {
    // The cast holds because the constructor accepts nothing but a PanelPushButton.
    return static_cast<PanelPushButton *>(widget());
}

QString PanelPushButtonAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        return _button()->label();
    if (t == QAccessible::Description)
        return _button()->locked() ? QStringLiteral("잠김") : QString();
    return QAccessibleWidget::text(t);
}

QAccessible::State PanelPushButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const PanelPushButton *button = _button();
    state.checkable = true;
    // Follows the toggled value at once, while the ring may still be fading.
    state.checked = button->toggled();
    state.pressed = button->pressed();
    // Enabled exactly while the button has an action (and the panel itself is enabled).
    state.disabled = !button->isEnabled();
    state.focusable = button->isEnabled();
    return state;
}

QStringList PanelPushButtonAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (_button()->isEnabled())
        names.prepend(pressAction());
    return names;
}

void PanelPushButtonAccessible::doAction(const QString &actionName) {
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // tap() checks only for an action, and a button in a disabled panel still has one, so the
    // enabled state is tested here.
    if (_button()->isEnabled())
        _button()->tap();
}

QStringList PanelPushButtonAccessible::keyBindingsForAction(const QString &actionName) const {
    if (actionName == pressAction())
        return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
