#include "widgets/buttons.h"

#include "style/theme.h"
#include "widgets/activation_keys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Enter presses a focused button as Space does.
class EnterPresses : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            if (isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
                if (auto *b = qobject_cast<QAbstractButton *>(watched); b && b->isEnabled())
                    b->click();
                return true;
            }
        }
        return false;
    }
};

QColor contentColor(Buttons::Kind kind) {
    const auto &r = Theme::roles();
    switch (kind) {
    case Buttons::Kind::Filled:
        return r.onPrimary;
    case Buttons::Kind::Tonal:
        return r.onSecondaryContainer;
    case Buttons::Kind::Outlined:
    case Buttons::Kind::Text:
        return r.primary;
    }
    return r.primary;
}

const char *kindName(Buttons::Kind kind) {
    switch (kind) {
    case Buttons::Kind::Filled:
        return "filled";
    case Buttons::Kind::Tonal:
        return "tonal";
    case Buttons::Kind::Outlined:
        return "outlined";
    case Buttons::Kind::Text:
        return "text";
    }
    return "text";
}

} // namespace

QPushButton *Buttons::make(Kind kind, const QString &label, std::optional<Icons::Name> icon,
                           QWidget *parent) {
    auto *b = new QPushButton(label, parent);
    b->setProperty("kind", kindName(kind));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->installEventFilter(new EnterPresses(b));
    if (icon) {
        b->setIcon(Icons::icon(*icon, contentColor(kind)));
        b->setIconSize(QSize(18, 18));
    }
    return b;
}

QToolButton *Buttons::icon(Icons::Name icon, const QString &tooltip, QWidget *parent, bool tonal) {
    auto *b = new QToolButton(parent);
    const auto &r = Theme::roles();
    b->setIcon(Icons::icon(icon, tonal ? r.onSecondaryContainer : r.onSurfaceVariant));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    if (tonal)
        b->setProperty("kind", "tonal");
    b->installEventFilter(new EnterPresses(b));
    return b;
}
