#include "device/channel_names_view.h"

#include "style/icons.h"
#include "style/shown_text.h"
#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>

ChannelNamesView::ChannelNamesView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("channelNames"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        auto *line = new QLabel(this);
        line->setObjectName(QStringLiteral("channelName%1").arg(i + 1));
        line->setFont(Theme::font(13));
        line->setTextFormat(Qt::RichText);
        line->setWordWrap(true);
        Theme::tint(line, Theme::roles().onSurface);
        line->hide();
        column->addWidget(line);
        _lines[size_t(i)] = line;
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
    const auto &roles = Theme::roles();
    bool any = false;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        QLabel *line = _lines[size_t(i)];
        const QString &name = names[size_t(i)];
        const bool locked = options.channelLocked(i);
        const bool shown = locked || !name.isEmpty();
        any |= shown;
        line->setVisible(shown);
        if (!shown)
            continue;
        QString text = QStringLiteral("<b style=\"color:%1\">%2</b>&nbsp;&nbsp;")
                           .arg(roles.onSurfaceVariant.name())
                           .arg(i + 1);
        text += name.isEmpty() ? QStringLiteral("<span style=\"color:%1\">이름 없음</span>")
                                     .arg(roles.onSurfaceVariant.name())
                               : shownText(name).toHtmlEscaped();
        if (locked)
            text +=
                QStringLiteral("&nbsp;&nbsp;<span style=\"font-family:'%1'; color:%2\">%3</span>")
                    .arg(Icons::family(), Theme::amber().name(), Icons::glyph(Icons::Name::Lock));
        line->setText(text);
        line->setAccessibleName(options.channelLabel(i) +
                                (locked ? QStringLiteral(", 잠김") : QString()));
    }
    setVisible(any);
}

QStringList ChannelNamesView::lines() const {
    QStringList shown;
    for (const QLabel *line : _lines) {
        if (!line->isHidden())
            shown << line->accessibleName();
    }
    return shown;
}
