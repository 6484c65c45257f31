/*
 * Shows one message at a time at the bottom of its screen and hides it when a timer runs out. The
 * timer also decides what text() returns, and the accessible object takes its name from there.
 * _place() sets the size and position for each new message and again when the screen is resized.
 */
#include "shell/snackbar.h"

#include "style/theme.h"
#include "widgets/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

namespace {

// An alert for assistive technology, named by its message: screen readers read an alert
// out when it appears, as a sighted person notices the bar come up.
class SnackbarAccessible : public QAccessibleWidget {
public:
    explicit SnackbarAccessible(Snackbar *bar)
        : QAccessibleWidget(bar, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<Snackbar *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

Snackbar::Snackbar(QWidget *screen) : QFrame(screen) {
    installAccessible<Snackbar, SnackbarAccessible>();
    const auto &r = Theme::roles();
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#snackbar { background: %1; border-radius: 4px; }")
                      .arg(r.inverseSurface.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    _label = new QLabel(this);
    _label->setWordWrap(true);
    Theme::tint(_label, r.inverseOnSurface);
    layout->addWidget(_label);
    // A repeating timer would stay active after hiding the bar, and text() would go on returning
    // the old message.
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &QWidget::hide);
    screen->installEventFilter(this);
    hide();
}

void Snackbar::showMessage(const QString &text, int durationMs) {
    _label->setText(text);
    _place();
    // Must start before the events below: text() is empty while the timer is idle, so a screen
    // reader asking for the name would get nothing.
    _timer.start(durationMs);
    if (isVisible()) {
        // A new message over the one shown is announced like a new bar.
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    show();
    raise();
}

QString Snackbar::text() const {
    // The label keeps its text after the bar is hidden, so the timer is what tells whether the
    // message still counts.
    return _timer.isActive() ? _label->text() : QString();
}

bool Snackbar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return false;
}

void Snackbar::_place() {
    const QRect area = parentWidget()->rect();
    // Leaves 12 on either side up to a width of 600: a screen 424 wide gives 400.
    const int width = qMin(area.width() - 24, 600);
    setFixedWidth(width);
    // The width is fixed first because wrapping makes the height depend on it; sizeHint() serves
    // when the layout reports no such height.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
    // QRect::bottom() is top + height - 1, hence the + 1. For a screen 800 high and a bar of 48, y
    // is 799 - 12 - 48 + 1 = 740, leaving 12 below.
    move(area.left() + (area.width() - width) / 2, area.bottom() - 12 - height + 1);
}
