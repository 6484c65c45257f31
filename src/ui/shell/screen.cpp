/*
 * Stacks a top bar, banners and a body in one vertical layout without gaps, while the snackbar
 * floats over them as a child outside the layout. setColumnBody() builds a scrolling body and
 * installs it through setBody().
 */
#include "shell/screen.h"

#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "shell/top_bar.h"

#include <QBoxLayout>
#include <QScrollArea>

Screen::Screen(const QString &title, QWidget *parent) : QWidget(parent) {
    setAutoFillBackground(true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _topBar = new TopBar(this);
    _topBar->setTitle(title);
    _layout->addWidget(_topBar);
}

Screen::~Screen() = default;

void Screen::addBanner(QWidget *banner) {
    banner->setParent(this);
    // Index 0 is the top bar, so a newer banner lands above the earlier ones.
    _layout->insertWidget(1, banner);
}

void Screen::setBody(QWidget *body) {
    if (_body) {
        _layout->removeWidget(_body);
        // Deferred, so that a handler inside the old body can replace it.
        _body->deleteLater();
    }
    _body = body;
    _layout->addWidget(body, 1);
    // A new child is stacked above its siblings and would cover the snackbar.
    if (_snackbar)
        _snackbar->raise();
}

QWidget *Screen::setColumnBody(const QMargins &margins, int maxWidth) {
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(margins);
    auto *column = new QWidget(inner);
    column->setObjectName(QStringLiteral("column"));
    column->setMaximumWidth(maxWidth);
    row->addStretch(1);
    // The factor of 100 lets the column grow ahead of the stretches until it reaches maxWidth;
    // they then share the rest. With 1020 between the margins and a maximum of 520, each side gets
    // 250.
    row->addWidget(column, 100);
    row->addStretch(1);
    scroll->setWidget(inner);
    setBody(scroll);
    return column;
}

void Screen::showMessage(const QString &text, int durationMs) {
    snackbar()->showMessage(text, durationMs);
}

Snackbar *Screen::snackbar() {
    // Made on first use: most screens are shown long before their first message.
    if (!_snackbar)
        _snackbar = new Snackbar(this);
    return _snackbar;
}

ScreenStack *Screen::stack() const {
    return qobject_cast<ScreenStack *>(parentWidget());
}
