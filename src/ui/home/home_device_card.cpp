#include "home/home_device_card.h"

#include "monitor/connection.h"
#include "style/icons.h"
#include "style/shown_text.h"
#include "style/theme.h"
#include "widgets/channel_dots.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

namespace {

constexpr int kPadLeft = 16;
constexpr int kPadRight = 12;
constexpr int kPadVertical = 12;
constexpr int kPowerSize = 32;
constexpr int kChevronSize = 24;
constexpr int kGap = 16;
constexpr int kLineGap = 2;
constexpr int kBadgeIcon = 16;
constexpr int kBadgePad = 8;

} // namespace

HomeDeviceCard::HomeDeviceCard(SavedDevicePtr device, QWidget *parent)
    : Pressable(parent), _device(std::move(device)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setState(std::nullopt, false, false);
}

QSize HomeDeviceCard::sizeHint() const {
    // The same for every card; a long list asks for it once per card and layout pass.
    static const int height = kPadVertical * 2 + QFontMetrics(Theme::entryTitleFont()).height() +
                              2 * (kLineGap + QFontMetrics(Theme::entryLineFont()).height());
    return QSize(320, height);
}

void HomeDeviceCard::setState(const std::optional<DeviceStatus> &status, bool answered,
                              bool remote) {
    const QString title = shownText(_device->title());
    const QString place = placeLine(*_device, remote);
    const Look look = statusLook(status, answered);
    if (title == _title && place == _place && look.text == _refreshLook.text &&
        look.color == _refreshLook.color && status == _status)
        return;
    _title = title;
    _place = place;
    _refreshLook = look;
    _status = status;
    _relook();
    _retell();
    update();
}

void HomeDeviceCard::setAlerts(const QList<Alert> &alerts) {
    if (alerts == _alerts)
        return;
    _alerts = alerts;
    _relook();
    _retell();
    update();
}

void HomeDeviceCard::_relook() {
    _look = _refreshLook;
    for (const Alert &alert : std::as_const(_alerts)) {
        if (alert.kind == Alert::Kind::Unanswered && !_status)
            _look = Look{alert.text(), Theme::roles().error};
    }
}

QString HomeDeviceCard::badgeText() const {
    // Silence is the status line itself; the badge tells the rest, or silence alone.
    QList<Alert> shown;
    for (const Alert &alert : _alerts) {
        if (alert.kind != Alert::Kind::Unanswered)
            shown.append(alert);
    }
    if (shown.isEmpty() && !_alerts.isEmpty())
        shown = _alerts;
    if (shown.isEmpty())
        return {};
    QString text = Alert::kindText(shown.first().kind);
    if (shown.size() > 1)
        text += QStringLiteral(" 외 %1건").arg(shown.size() - 1);
    return text;
}

void HomeDeviceCard::setOptions(const BridgeOptions &options) {
    if (options.channelNames == _options.channelNames &&
        options.lockedChannels == _options.lockedChannels && options.locked == _options.locked)
        return;
    _options = options;
    _retell();
}

void HomeDeviceCard::_retell() {
    QString name = _title + QStringLiteral(", ") + _look.text;
    for (const Alert &alert : std::as_const(_alerts)) {
        if (alert.kind != Alert::Kind::Unanswered || _status)
            name += QStringLiteral(", 경고: ") + alert.text();
    }
    setAccessibleName(name);
    const QString channels = channelsText();
    setAccessibleDescription(channels.isEmpty() ? _place
                                                : _place + QStringLiteral(", ") + channels);
}

QString HomeDeviceCard::channelsText() const {
    if (!_status)
        return {};
    const qint64 use = _status->useMask & 0xFF;
    return use ? QStringLiteral("켜 둔 채널: ") + shownText(_options.channelList(use))
               : QStringLiteral("켜 둔 채널 없음");
}

QString HomeDeviceCard::channelsToolTip() const {
    if (!_status)
        return {};
    QStringList lines;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        const qint64 bit = qint64(1) << i;
        QString line = shownText(_options.channelLabel(i), 60) + QStringLiteral(": ") +
                       (_status->useMask & bit ? QStringLiteral("켜 둠") : QStringLiteral("꺼 둠"));
        if (_options.channelLocked(i))
            line += QStringLiteral(" · 잠김");
        lines << line;
    }
    return lines.join(u'\n');
}

QRect HomeDeviceCard::dotsRect() const {
    if (!_status)
        return {};
    const QFontMetrics titleMetrics(Theme::entryTitleFont()), lineMetrics(Theme::entryLineFont());
    const int left = kPadLeft + kPowerSize + kGap;
    const int y = kPadVertical + titleMetrics.height() + kLineGap + lineMetrics.height() + kLineGap;
    const int x = left + lineMetrics.horizontalAdvance(_look.text) + 10;
    return QRect(x, y, int(std::ceil(ChannelDots::rowWidth(dotSize))), lineMetrics.height());
}

HomeDeviceCard::Look HomeDeviceCard::statusLook(const std::optional<DeviceStatus> &status,
                                                bool answered) {
    const BridgeConnection connection = connectionOf(status, answered);
    if (connection != BridgeConnection::Status)
        return Look{connectionText(connection), Theme::connectionColor(connection)};
    return Look{QStringLiteral("전원 ") + powerWord(status->power()),
                Theme::powerColor(status->power())};
}

QString HomeDeviceCard::placeLine(const SavedDevice &device, bool remote) {
    QString line = remote ? QStringLiteral("원격 연결") : device.ip;
    if (!device.nick.isEmpty() && !device.name.isEmpty())
        line += QStringLiteral(" · ") + device.name;
    return line;
}

void HomeDeviceCard::paintEvent(QPaintEvent *) {
    const auto &r = Theme::roles();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, r.surfaceContainerLow);
    paintStateLayer(p, shape);

    p.setFont(Icons::font(kPowerSize));
    p.setPen(_look.color);
    const QRect power(kPadLeft, (height() - kPowerSize) / 2, kPowerSize, kPowerSize);
    p.drawText(power, Qt::AlignCenter, Icons::glyph(Icons::Name::Power));
    p.setFont(Icons::font(kChevronSize));
    p.setPen(r.onSurfaceVariant);
    const QRect chevron(width() - kPadRight - kChevronSize, (height() - kChevronSize) / 2,
                        kChevronSize, kChevronSize);
    p.drawText(chevron, Qt::AlignCenter, Icons::glyph(Icons::Name::ChevronRight));

    const int left = kPadLeft + kPowerSize + kGap;
    const int textWidth = qMax(0, chevron.left() - kGap - left);
    const QFontMetrics titleMetrics(Theme::entryTitleFont()), lineMetrics(Theme::entryLineFont());
    int y = kPadVertical;
    // The alert's badge at the end of the title's line, in the error colours.
    int titleWidth = textWidth;
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const int iconWidth = QFontMetrics(Icons::font(kBadgeIcon))
                                  .horizontalAdvance(Icons::glyph(Icons::Name::Warning));
        const int badgeWidth = kBadgePad * 2 + iconWidth + 4 + lineMetrics.horizontalAdvance(badge);
        const QRect pill(left + textWidth - badgeWidth, y, badgeWidth, titleMetrics.height());
        QPainterPath pillShape;
        pillShape.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
        p.fillPath(pillShape, r.errorContainer);
        p.setPen(r.onErrorContainer);
        p.setFont(Icons::font(kBadgeIcon));
        p.drawText(QRect(pill.left() + kBadgePad, pill.top(), iconWidth, pill.height()),
                   Qt::AlignCenter, Icons::glyph(Icons::Name::Warning));
        p.setFont(Theme::entryLineFont());
        p.drawText(QRect(pill.left() + kBadgePad + iconWidth + 4, pill.top(),
                         lineMetrics.horizontalAdvance(badge) + 1, pill.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, badge);
        titleWidth = qMax(0, pill.left() - 8 - left);
    }
    p.setFont(Theme::entryTitleFont());
    p.setPen(r.onSurface);
    p.drawText(left, y + titleMetrics.ascent(),
               titleMetrics.elidedText(_title, Qt::ElideRight, titleWidth));
    y += titleMetrics.height() + kLineGap;
    p.setFont(Theme::entryLineFont());
    p.setPen(r.onSurfaceVariant);
    p.drawText(left, y + lineMetrics.ascent(),
               lineMetrics.elidedText(_place, Qt::ElideRight, textWidth));
    y += lineMetrics.height() + kLineGap;
    p.setPen(_look.color);
    p.drawText(left, y + lineMetrics.ascent(), _look.text);
    if (_status) {
        // Where the tooltip of the dots is told too.
        const QRect dots = dotsRect();
        const qreal dotsTop = dots.top() + (dots.height() - dotSize) / 2.0;
        ChannelDots::paint(p, QPointF(dots.left(), dotsTop), dotSize, _status->activeMask,
                           _status->useMask);
    }
}

bool HomeDeviceCard::event(QEvent *event) {
    // The card draws every pixel itself with the theme's fonts and colours, so the style
    // has nothing to add; letting it look the card up against the style sheet would cost
    // more than building the card, once per card in a long list.
    if (event->type() == QEvent::Polish)
        return true;
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (dotsRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), channelsToolTip(), this, dotsRect());
        else
            QToolTip::hideText();
        return true;
    }
    return Pressable::event(event);
}
