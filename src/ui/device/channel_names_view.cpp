#include "device/channel_names_view.h"

#include "style/icons.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QGridLayout>
#include <QLabel>

ChannelNamesView::ChannelNamesView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("channelNames"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 8, 0, 0);
    _grid->setHorizontalSpacing(10);
    _grid->setVerticalSpacing(4);
    _grid->setColumnStretch(1, 1);
    const auto &roles = Theme::roles();
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        Line &line = _lines[size_t(i)];
        line.number = new QLabel(QString::number(i + 1), this);
        line.number->setFont(Theme::font(13, QFont::Bold));
        line.number->setMinimumWidth(14);
        Theme::tint(line.number, roles.onSurfaceVariant);
        line.name = new QLabel(this);
        line.name->setObjectName(QStringLiteral("channelName%1").arg(i + 1));
        line.name->setFont(Theme::font(13));
        line.name->setTextFormat(Qt::PlainText);
        line.name->setWordWrap(true);
        Theme::tint(line.name, roles.onSurface);
        line.lock = Icons::label(Icons::Name::Lock, 16, Theme::amber(), this);
        line.lock->setToolTip(QStringLiteral("잠김"));
        _grid->addWidget(line.number, i, 0, Qt::AlignLeft | Qt::AlignTop);
        _grid->addWidget(line.name, i, 1);
        _grid->addWidget(line.lock, i, 2, Qt::AlignRight | Qt::AlignTop);
        // The number and the lock are read as part of the name's line.
        line.number->setAccessibleName(QString());
        line.lock->setAccessibleName(QString());
    }
    hide();
}

void ChannelNamesView::show(const BridgeOptions &options) {
    std::array<QString, BridgeOptions::channelCount> names;
    for (int i = 0; i < BridgeOptions::channelCount; ++i)
        names[size_t(i)] = options.channelName(i);
    if (names == _names && options.lockedChannels == _locked)
        return;
    _names = names;
    _locked = options.lockedChannels;
    bool any = false;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        const Line &line = _lines[size_t(i)];
        const bool locked = options.channelLocked(i);
        const bool shown = locked || !names[size_t(i)].isEmpty();
        any |= shown;
        line.number->setVisible(shown);
        line.name->setVisible(shown);
        line.lock->setVisible(locked);
        line.name->setText(names[size_t(i)].isEmpty() ? QStringLiteral("이름 없음")
                                                      : shownText(names[size_t(i)]));
        Theme::tint(line.name, names[size_t(i)].isEmpty() ? Theme::roles().onSurfaceVariant
                                                          : Theme::roles().onSurface);
        line.name->setAccessibleName(options.channelLabel(i) +
                                     (locked ? QStringLiteral(", 잠김") : QString()));
    }
    setVisible(any);
}

QStringList ChannelNamesView::lines() const {
    QStringList shown;
    for (const Line &line : _lines) {
        if (!line.name->isHidden())
            shown << line.name->accessibleName();
    }
    return shown;
}
