#pragma once

#include "style/icons.h"

#include <QPushButton>

// An extended floating action button with icon and label. It keeps itself at the
// bottom right of its parent, above the parent's other children.
class FloatingButton : public QPushButton {
    Q_OBJECT
public:
    FloatingButton(Icons::Name icon, const QString &label, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _place();
};
