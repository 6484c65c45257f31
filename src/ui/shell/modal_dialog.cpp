/*
 * Covers a window with a scrim and a centred panel, and turns whatever closes it into one awaited
 * result. Callers fill the panel first, then await run(), which shows the dialog and hands back a
 * task on _outcome. Buttons with a value, Escape and clicks outside all end in finish(), which
 * settles the outcome, hides the dialog, gives the focus back and schedules deletion. The event
 * filter keeps the overlay as large as the window, and the resize that follows lays out the panel.
 */
#include "shell/modal_dialog.h"

#include "style/theme.h"
#include "widgets/buttons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

ModalDialog::ModalDialog(QWidget *over, const QString &title) : QWidget(over->window()) {
    setObjectName(QStringLiteral("modalDialog"));
    setFocusPolicy(Qt::NoFocus);
    // A child widget is not resized along with its parent unless a layout does it, so the dialog
    // watches the window in eventFilter().
    parentWidget()->installEventFilter(this);

    _panel = new QFrame(this);
    _panel->setProperty("dialog", true);
    _panel->setAttribute(Qt::WA_StyledBackground);
    _panel->setAccessibleName(title);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    _title = new QLabel(title, _panel);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setFont(Theme::font(24));
    _title->setWordWrap(true);
    layout->addWidget(_title);
    _text = new QLabel(_panel);
    _text->setWordWrap(true);
    Theme::tint(_text, Theme::roles().onSurfaceVariant);
    _text->hide();
    layout->addWidget(_text);
    _contentLayout = new QVBoxLayout;
    layout->addLayout(_contentLayout);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The leading stretch takes the spare width, so the buttons appended after it gather at the
    // far end of the row.
    _actions->addStretch(1);
    layout->addLayout(_actions);
    hide();
}

ModalDialog::~ModalDialog() = default;

void ModalDialog::setText(const QString &text) {
    _text->setText(text);
    _text->setVisible(!text.isEmpty());
}

void ModalDialog::setContent(QWidget *content) {
    _contentLayout->addWidget(content);
}

QPushButton *ModalDialog::addButton(const QString &label, const QVariant &value, bool emphasised) {
    QPushButton *b = addAction(label, emphasised);
    connect(b, &QPushButton::clicked, this, [this, value] { finish(value); });
    return b;
}

QPushButton *ModalDialog::addAction(const QString &label, bool emphasised) {
    QPushButton *b =
        emphasised ? Buttons::filled(label, std::nullopt, _panel) : Buttons::text(label, _panel);
    _actions->addWidget(b);
    return b;
}

QCoro::Task<std::optional<QVariant>> ModalDialog::run() {
    // Work that the dialog started when it was made may have closed it already.
    if (_outcome.settled())
        return _outcome.wait();
    // Must be read before the focus moves into the dialog. The QPointer turns null if that widget
    // dies meanwhile, and finish() then leaves the focus alone.
    _focusBefore = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    if (_initialFocus)
        _initialFocus->setFocus(Qt::PopupFocusReason);
    else
        _panel->setFocus();
    return _outcome.wait();
}

// The first call decides the result; a later one, such as a second click before deletion, does
// nothing.
void ModalDialog::finish(std::optional<QVariant> value) {
    if (_outcome.settled())
        return;
    // Settling only queues the waiting coroutine, so the remaining steps run before the caller
    // continues.
    _outcome.settle(std::move(value));
    hide();
    if (_focusBefore)
        _focusBefore->setFocus();
    // Deferred because this often runs inside the clicked signal of a button that the dialog owns.
    deleteLater();
}

ModalDialog *ModalDialog::openOver(QWidget *window) {
    // Dialogs are parented to the top-level window, so direct children suffice. Hidden ones are
    // either not yet run or already closed and awaiting deletion.
    for (auto *d : window->window()->findChildren<ModalDialog *>(Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}

void ModalDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor scrim = Theme::roles().scrim;
    scrim.setAlphaF(0.5);
    p.fillRect(rect(), scrim);
}

void ModalDialog::mousePressEvent(QMouseEvent *event) {
    if (_dismissable && !_panel->geometry().contains(event->position().toPoint()))
        finish(std::nullopt);
}

void ModalDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        if (_dismissable)
            finish(std::nullopt);
        return; // never reaches the screens under the dialog
    }
    QWidget::keyPressEvent(event);
}

// The width leaves 24 on either side, within bounds: a window 1000 wide gives 560, 400 gives 352,
// 300 gives 280 rather than 252, and 200 gives the full 200. The height depends on that width
// because the labels wrap, so it is worked out second; the layout's minimum height wins over the
// window's limit.
void ModalDialog::resizeEvent(QResizeEvent *) {
    const int width = qBound(qMin(280, this->width()), this->width() - 48, 560);
    _panel->setFixedWidth(width);
    const int height = qMin(_panel->layout()->heightForWidth(width), this->height() - 48);
    _panel->setFixedHeight(qMax(height, _panel->layout()->minimumSize().height()));
    _panel->move((this->width() - width) / 2, (this->height() - _panel->height()) / 2);
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

// Candidates come in object tree order, not in Qt's tab order. With three of them, going back from
// index 0 gives (0 + 2) % 3 = 2; a focus outside the list starts at 0. Returning true even for an
// empty list stops the search from moving on to widgets under the dialog.
bool ModalDialog::focusNextPrevChild(bool next) {
    // Tab cycles inside the panel only.
    QList<QWidget *> chain;
    for (QWidget *w : _panel->findChildren<QWidget *>())
        if (w->isVisibleTo(_panel) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int n = chain.size();
    const int to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
