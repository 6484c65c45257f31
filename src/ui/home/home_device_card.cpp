#include "home/home_device_card.h"

#include "style/icons.h"
#include "style/theme.h"
#include "widgets/channel_dots.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int padLeft = 16;
constexpr int padRight = 12;
constexpr int padVertical = 12;
constexpr int powerSize = 32;
constexpr int chevronSize = 24;
constexpr int gap = 16;
constexpr int lineGap = 2;

const QFont &titleFont() {
    static const QFont f = Theme::font(16, QFont::Bold);
    return f;
}

const QFont &lineFont() {
    static const QFont f = Theme::font(14);
    return f;
}

QString powerWord(qint64 state) {
    switch (state) {
    case 1:
        return QStringLiteral("켜는 중");
    case 2:
        return QStringLiteral("켜짐");
    case 3:
        return QStringLiteral("끄는 중");
    case 4:
        return QStringLiteral("꺼짐");
    default:
        return QStringLiteral("알 수 없음");
    }
}

} // namespace

HomeDeviceCard::HomeDeviceCard(SavedDevicePtr device, QWidget *parent)
    : QWidget(parent), _device(std::move(device)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setState(std::nullopt, false, false);
}

QSize HomeDeviceCard::sizeHint() const {
    // The same for every card; a long list asks for it once per card and layout pass.
    static const int height = padVertical * 2 + QFontMetrics(titleFont()).height() +
                              2 * (lineGap + QFontMetrics(lineFont()).height());
    return QSize(320, height);
}

void HomeDeviceCard::setState(const std::optional<DeviceStatus> &status, bool answered,
                              bool remote) {
    const QString title = _device->title();
    const QString place = placeLine(*_device, remote);
    const Look look = statusLook(status, answered);
    if (title == _title && place == _place && look.text == _look.text &&
        look.color == _look.color && status == _status)
        return;
    _title = title;
    _place = place;
    _look = look;
    _status = status;
    setAccessibleName(_title + QStringLiteral(", ") + _look.text);
    setAccessibleDescription(_place);
    update();
}

HomeDeviceCard::Look HomeDeviceCard::statusLook(const std::optional<DeviceStatus> &status,
                                                bool answered) {
    const auto &r = Theme::roles();
    if (!status)
        return answered ? Look{QStringLiteral("장비 응답 없음"), Theme::amber()}
                        : Look{QStringLiteral("연결 안 됨"), r.error};
    const qint64 state = status->powerState;
    const QColor color = state == 1 || state == 2 ? Theme::greenAccent() : r.onSurfaceVariant;
    return Look{QStringLiteral("전원 ") + powerWord(state), color};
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
    const double overlay = _pressed || hasFocus() ? 0.12 : underMouse() ? 0.08 : 0.0;
    if (overlay > 0) {
        QColor c = r.onSurface;
        c.setAlphaF(overlay);
        p.fillPath(shape, c);
    }

    p.setFont(Icons::font(powerSize));
    p.setPen(_look.color);
    const QRect power(padLeft, (height() - powerSize) / 2, powerSize, powerSize);
    p.drawText(power, Qt::AlignCenter, Icons::glyph(Icons::Name::Power));
    p.setFont(Icons::font(chevronSize));
    p.setPen(r.onSurfaceVariant);
    const QRect chevron(width() - padRight - chevronSize, (height() - chevronSize) / 2, chevronSize,
                        chevronSize);
    p.drawText(chevron, Qt::AlignCenter, Icons::glyph(Icons::Name::ChevronRight));

    const int left = padLeft + powerSize + gap;
    const int textWidth = qMax(0, chevron.left() - gap - left);
    const QFontMetrics titleMetrics(titleFont()), lineMetrics(lineFont());
    int y = padVertical;
    p.setFont(titleFont());
    p.setPen(r.onSurface);
    p.drawText(left, y + titleMetrics.ascent(),
               titleMetrics.elidedText(_title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + lineGap;
    p.setFont(lineFont());
    p.setPen(r.onSurfaceVariant);
    p.drawText(left, y + lineMetrics.ascent(),
               lineMetrics.elidedText(_place, Qt::ElideRight, textWidth));
    y += lineMetrics.height() + lineGap;
    p.setPen(_look.color);
    p.drawText(left, y + lineMetrics.ascent(), _look.text);
    if (_status) {
        const qreal x = left + lineMetrics.horizontalAdvance(_look.text) + 10;
        const qreal dotsTop = y + (lineMetrics.height() - dotSize) / 2.0;
        ChannelDots::paint(p, QPointF(x, dotsTop), dotSize, _status->activeMask, _status->useMask);
    }
}

void HomeDeviceCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void HomeDeviceCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        emit opened();
}

void HomeDeviceCard::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit opened();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool HomeDeviceCard::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Polish:
        // The card draws every pixel itself with the theme's fonts and colours, so the
        // style has nothing to add; letting it look the card up against the style
        // sheet would cost more than building the card, once per card in a long list.
        return true;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::Leave:
        _pressed = false;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
