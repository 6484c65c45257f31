/*
 * Lays out one row of fixed height: back button, title, suffix, a stretch, then the actions, with
 * the menu button last. The menu and its button are made together by the first addMenuItem().
 * Pressing back only emits backRequested; whoever connects to it decides what closes.
 */
#include "shell/top_bar.h"

#include "style/shown_text.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

TopBar::TopBar(QWidget *parent) : QWidget(parent) {
    setFixedHeight(64);
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(4, 8, 4, 8);
    _layout->setSpacing(0);
    _back = Buttons::icon(Icons::Name::ArrowBack, QStringLiteral("뒤로"), this);
    _back->setObjectName(QStringLiteral("back"));
    _back->hide();
    connect(_back, &QToolButton::clicked, this, &TopBar::backRequested);
    _layout->addWidget(_back);
    _layout->addSpacing(12);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("title"));
    _title->setFont(Theme::font(22));
    _suffix = new QLabel(this);
    _suffix->setObjectName(QStringLiteral("titleSuffix"));
    _suffix->hide();
    _layout->addWidget(_title, 0, Qt::AlignVCenter);
    _layout->addWidget(_suffix, 0, Qt::AlignVCenter);
    // Keeps the title at the start of the row and pushes actions added later to its end.
    _layout->addStretch(1);
}

void TopBar::setTitle(const QString &title) {
    // The label holds the shortened text, so title() returns that too: 301 characters come back as
    // the first 300 and "…".
    _title->setText(shownText(title));
}

QString TopBar::title() const {
    return _title->text();
}

void TopBar::setTitleSuffix(const QString &suffix, int pixelSize) {
    _suffix->setText(suffix);
    _suffix->setFont(Theme::font(pixelSize));
    Theme::tint(_suffix, Theme::roles().onSurfaceVariant);
    _suffix->setVisible(!suffix.isEmpty());
}

void TopBar::setBackVisible(bool visible) {
    _back->setVisible(visible);
}

QToolButton *TopBar::addAction(Icons::Name icon, const QString &tooltip) {
    auto *b = Buttons::icon(icon, tooltip, this);
    // The constructor leaves five layout items, so the first action goes to index 5. If the menu
    // button then takes index 6, the next action is inserted at 6 and moves the button to 7.
    const int at = _menu ? _layout->indexOf(_menu) : _layout->count();
    _layout->insertWidget(at, b);
    return b;
}

QAction *TopBar::addMenuItem(const QString &text, std::function<void()> action) {
    if (!_menu) {
        _menu = Buttons::icon(Icons::Name::MoreVert, QStringLiteral("메뉴"), this);
        _menu->setObjectName(QStringLiteral("menu"));
        // Not QToolButton's own pop-up mode: an instant pop-up button offers screen
        // readers no action that opens it, while a plain button's press does.
        connect(_menu, &QToolButton::clicked, this,
                [this] { _popup->popup(_menu->mapToGlobal(QPoint(0, _menu->height()))); });
        _layout->addWidget(_menu);
        // The button owns the menu. The click handler above reads _popup only when pressed, so
        // setting it after the connection is enough.
        _popup = new QMenu(_menu);
    }
    QAction *item = _popup->addAction(text);
    // With the bar as context, the connection ends when the bar is destroyed, even if action
    // captured things that live longer.
    connect(item, &QAction::triggered, this, std::move(action));
    return item;
}
