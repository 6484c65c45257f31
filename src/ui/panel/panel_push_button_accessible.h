#pragma once

#include <QAccessibleWidget>

class PanelPushButton;

// What assistive technology sees of a panel press button: a button named by its
// label, checkable, checked while its ring shows, enabled only with an action.
class PanelPushButtonAccessible : public QAccessibleWidget {
public:
    explicit PanelPushButtonAccessible(PanelPushButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    PanelPushButton *_button() const;
};
