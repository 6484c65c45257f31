#include "home/home_empty_view.h"

#include "style/icons.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

HomeEmptyView::HomeEmptyView(QWidget *parent) : QWidget(parent) {
    // Centred, as wide as the screen allows up to 420.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *row = new QHBoxLayout;
    auto *column = new QWidget(this);
    column->setMaximumWidth(420);
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *icon = Icons::label(Icons::Name::WifiTethering, 72, Theme::roles().primary, column);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);

    auto *title = new QLabel(QStringLiteral("등록된 QX7D이 없습니다"), column);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setFont(Theme::font(22));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto *hint =
        new QLabel(QStringLiteral("QX7D이 이미 공유기에 연결돼 있으면 \"기기 찾기\"를,\n"
                                  "처음 쓰는 QX7D이면 \"새 기기 공유기 설정\"을 누르세요."),
                   column);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    Theme::tint(hint, Theme::roles().onSurfaceVariant);
    layout->addWidget(hint);
    layout->addSpacing(12);

    _scan = Buttons::filled(QStringLiteral("기기 찾기"), Icons::Name::Search, column);
    _scan->setObjectName(QStringLiteral("emptyScan"));
    // The top bar's search, first in the Tab order, does the same: Tab meets it once.
    _scan->setFocusPolicy(Qt::NoFocus);
    connect(_scan, &QPushButton::clicked, this, &HomeEmptyView::scanRequested);
    layout->addWidget(_scan);
    _setup = Buttons::outlined(QStringLiteral("새 기기 공유기 설정"),
                               Icons::Name::SettingsInputAntenna, column);
    _setup->setObjectName(QStringLiteral("emptySetup"));
    connect(_setup, &QPushButton::clicked, this, &HomeEmptyView::setupRequested);
    layout->addWidget(_setup, 0, Qt::AlignHCenter);
    // Both as wide as the wider needs, centred: a full-width button lying under a dialog
    // would read as a band of the dialog.
    const int width = qMax(_scan->sizeHint().width(), _setup->sizeHint().width()) + 48;
    _scan->setMinimumWidth(width);
    _setup->setMinimumWidth(width);
    layout->setAlignment(_scan, Qt::AlignHCenter);
}
