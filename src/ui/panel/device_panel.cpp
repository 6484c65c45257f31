#include "panel/device_panel.h"

#include "base/channel_words.h"
#include "panel/panel_accessibility.h"
#include "panel/panel_lamp_layer.h"
#include "panel/panel_led.h"
#include "panel/panel_push_button.h"
#include "panel/panel_stat.h"
#include "panel/panel_text.h"
#include "panel/readout_text.h"
#include "panel/seg_row.h"
#include "widgets/on_screen.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kChannelColor = 0xFF2FD15A;
constexpr QRgb kDataColor = 0xFFFF4B3E;
constexpr QRgb kPowerColor = 0xFF3D8BFF;
constexpr QRgb kBodyBorder = 0xFF9AA0AA;
constexpr QRgb kBodyTopLeft = 0xFFFDFDFE;
constexpr QRgb kBodyBottomRight = 0xFFD9DDE2;
constexpr QRgb kNumberColor = 0xFF4A515B;
constexpr QRgb kWindowFill = 0xFF0C0D0F;
constexpr std::chrono::milliseconds kDataFadeFrame{60};

const std::array<QString, 3> kUnits = {QStringLiteral("V"), QStringLiteral("A"),
                                       QStringLiteral("W")};

} // namespace

DevicePanel::DevicePanel(QWidget *parent) : QWidget(parent), _layout(DevicePanelLayout::compute()) {
    PanelAccessibility::install();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    for (int i = 0; i < 8; ++i) {
        _lamps[i] = new PanelLed(QColor(kChannelColor), this);
        const QRectF area = PanelLed::paintedArea(_layout.lamps[i].topLeft());
        connect(_lamps[i], &PanelLed::changed, this, [this, area] { _updateDesignArea(area); });
    }
    _dataStat = new PanelStat(QStringLiteral("DATA"), QColor(kDataColor), this);
    // The DATA lamp lights at every status, all day long: its 120 ms fade shows two steps
    // a way instead of four, in a real window the most the screen costs while nothing
    // else changes.
    _dataStat->setFadeFrame(kDataFadeFrame);
    _powerStat = new PanelStat(QStringLiteral("POWER"), QColor(kPowerColor), this);
    // A stat's change is its lamp's: the caption under it stays as it is, and left out of
    // the area it keeps the press buttons around it out of every frame of the fade.
    const QRectF powerArea = PanelLed::paintedArea(PanelStat::lampTopLeft(_layout.powerStat));
    connect(_powerStat, &PanelStat::changed, this,
            [this, powerArea] { _updateDesignArea(powerArea); });

    // Created in reading order, which is also the keyboard's order.
    for (int i = 0; i < 8; ++i) {
        auto *button = new PanelPushButton(this);
        button->setLabel(ChannelWords::channel(i + 1));
        button->setColor(QColor(kChannelColor));
        button->setCapSize(DevicePanelLayout::channelCapSize);
        button->setClearance(DevicePanelLayout::channelClearance);
        _channelButtons[i] = button;
    }
    _powerButton = new PanelPushButton(this);
    _powerButton->setLabel(QStringLiteral("전원"));
    _powerButton->setColor(QColor(kPowerColor));
    _powerButton->setCapSize(DevicePanelLayout::powerCapSize);
    _powerButton->setClearance(DevicePanelLayout::powerClearance);

    for (int i = 0; i < 3; ++i)
        _rows[i] = new SegRow(QString(), kUnits[i], this);

    // Above the buttons, whose boxes it overlaps where they draw nothing: each frame of
    // the DATA lamp's fade repaints this layer and nothing else.
    _dataLayer = new PanelLampLayer(
        [this](QPainter &painter, const QRect &area) { _paintArea(painter, area); }, this);
    connect(_dataStat, &PanelStat::changed, _dataLayer, qOverload<>(&QWidget::update));

    _apply(false);
    _placeParts();
}

DevicePanel::~DevicePanel() = default;

void DevicePanel::setInputs(const DevicePanelInputs &inputs) {
    _inputs = inputs;
    // A fade nobody sees would only spend its frames: minimised, covered or scrolled
    // away, the panel takes its new look at once.
    _apply(isOnScreen(this));
}

void DevicePanel::_apply(bool animate) {
    for (int i = 0; i < 8; ++i) {
        _lamps[i]->setOn((_inputs.activeMask >> i) & 1, animate);
        PanelPushButton *button = _channelButtons[i];
        button->setToggled((_inputs.useMask >> i) & 1, animate);
        const QString label = _inputs.channelLabels[size_t(i)];
        button->setLabel(label.isEmpty() ? ChannelWords::channel(i + 1) : label);
        button->setLocked(_inputs.locked || ((_inputs.lockedMask >> i) & 1));
        if (_inputs.onToggle) {
            button->setOnTap([this, i] {
                // The action may hand this panel new inputs; run a copy.
                const auto toggle = _inputs.onToggle;
                if (toggle)
                    toggle(i);
            });
        } else {
            button->setOnTap({});
        }
    }
    _dataStat->setOn(_inputs.dataOn, animate);
    _powerStat->setOn(_inputs.powerOn, animate);
    _powerButton->setToggled(_inputs.powerOn, animate);
    _powerButton->setLocked(_inputs.locked);
    _powerButton->setOnTap(_inputs.onPower);

    _rows[0]->setText(ReadoutText::volts(_inputs.volts));
    _rows[1]->setText(ReadoutText::amps(_inputs.centiAmps));
    _rows[2]->setText(ReadoutText::watts(_inputs.volts, _inputs.centiAmps));
}

void DevicePanel::setBackdrop(const QColor &color) {
    _backdrop = color;
    // Opaque, the panel is all the repaint manager draws for its updates: nothing under
    // it is painted again for each frame of a lamp's fade.
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

QRectF DevicePanel::toWidget(const QRectF &designRect) const {
    return QRectF(_origin + designRect.topLeft() * _scale, designRect.size() * _scale);
}

QWidget *DevicePanel::dataLampLayer() const {
    return _dataLayer;
}

QRectF DevicePanel::_dataLayerArea() const {
    QRectF area = PanelLed::paintedArea(PanelStat::lampTopLeft(_layout.dataStat));
    const auto clear = [&area](const QRectF &box, qreal capSize) {
        const QRectF drawn = PanelPushButton::drawnArea(box, capSize);
        if (!drawn.intersects(area))
            return;
        if (drawn.center().y() < area.center().y())
            area.setTop(std::min(std::max(area.top(), drawn.bottom()), area.bottom()));
        else
            area.setBottom(std::max(std::min(area.bottom(), drawn.top()), area.top()));
    };
    for (const QRectF &box : _layout.channelButtons)
        clear(box, DevicePanelLayout::channelCapSize);
    clear(_layout.powerButton, DevicePanelLayout::powerCapSize);
    return area;
}

void DevicePanel::_updateDesignArea(const QRectF &designRect) {
    update(toWidget(designRect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

QSize DevicePanel::sizeHint() const {
    return QSize(int(DevicePanelLayout::width), int(std::ceil(_layout.height)));
}

QSize DevicePanel::minimumSizeHint() const {
    return QSize(0, 0);
}

int DevicePanel::heightForWidth(int width) const {
    const qreal scale = std::clamp(qreal(width) / DevicePanelLayout::width, 0.0, 1.0);
    return int(std::ceil(_layout.height * scale));
}

void DevicePanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeParts();
}

void DevicePanel::_placeParts() {
    const QSizeF design = designSize();
    _scale = std::min({1.0, width() / design.width(), height() / design.height()});
    _scale = std::max(_scale, 0.0);
    _origin =
        QPointF((width() - design.width() * _scale) / 2, (height() - design.height() * _scale) / 2);
    for (int i = 0; i < 8; ++i)
        _channelButtons[i]->place(_layout.channelButtons[i], _origin, _scale);
    _powerButton->place(_layout.powerButton, _origin, _scale);
    for (int i = 0; i < 3; ++i)
        _rows[i]->place(_layout.rows[i], _origin, _scale);
    // In whole pixels inside its area, so that it never covers a pixel a button draws.
    const QRectF layer = toWidget(_dataLayerArea());
    _dataLayer->setGeometry(
        QRect(QPoint(int(std::ceil(layer.left())), int(std::ceil(layer.top()))),
              QPoint(int(std::floor(layer.right())) - 1, int(std::floor(layer.bottom())) - 1)));
    update();
}

void DevicePanel::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    _paintArea(painter, event->rect());
}

void DevicePanel::_paintArea(QPainter &painter, const QRect &pixels) const {
    // What needs painting, at design size. A lamp's fade updates only its own small area
    // thirty times a second: the parts outside it are not drawn at all, and the body is
    // filled as a plain rectangle there, which costs a fraction of its rounded outline.
    const QRectF area(pixels);
    const QRectF dirty =
        _scale > 0 ? QRectF((area.topLeft() - _origin) / _scale, area.size() / _scale) : QRectF();
    const auto needed = [&dirty](const QRectF &part) { return part.intersects(dirty); };
    const QRectF body = _layout.body();
    // Inside the border and clear of the rounded corners, the body is a plain rectangle.
    const qreal border = DevicePanelLayout::border;
    const qreal c = DevicePanelLayout::bodyRadius + border;
    const std::array<QRectF, 4> corners{QRectF(body.left(), body.top(), c, c),
                                        QRectF(body.right() - c, body.top(), c, c),
                                        QRectF(body.left(), body.bottom() - c, c, c),
                                        QRectF(body.right() - c, body.bottom() - c, c, c)};
    const bool insideBody =
        body.adjusted(border, border, -border, -border).contains(dirty) &&
        std::none_of(corners.begin(), corners.end(),
                     [&dirty](const QRectF &corner) { return corner.intersects(dirty); });

    const auto bodyGradient = [](const QRectF &over) {
        QLinearGradient gradient(over.topLeft(), over.bottomRight());
        gradient.setColorAt(0, QColor(kBodyTopLeft));
        gradient.setColorAt(1, QColor(kBodyBottomRight));
        return gradient;
    };
    if (insideBody) {
        // In whole pixels of the widget, so that no edge of the fill is blended.
        painter.fillRect(pixels, bodyGradient(toWidget(body)));
    } else if (_backdrop.isValid()) {
        painter.fillRect(pixels, _backdrop);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(_origin);
    painter.scale(_scale, _scale);
    if (!insideBody) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(bodyGradient(body));
        painter.drawRoundedRect(body, DevicePanelLayout::bodyRadius, DevicePanelLayout::bodyRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(kBodyBorder), DevicePanelLayout::border));
        painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5),
                                DevicePanelLayout::bodyRadius - 0.5,
                                DevicePanelLayout::bodyRadius - 0.5);
    }

    const qreal numberSize = DevicePanelLayout::numberSize;
    const qreal numberAscent = PanelText::ascent(numberSize, true);
    for (int i = 0; i < 8; ++i) {
        const QPointF lampAt = _layout.lamps[i].topLeft();
        if (needed(PanelLed::paintedArea(lampAt)))
            _lamps[i]->paint(painter, lampAt);
        const QRectF line = _layout.numbers[i];
        if (!needed(line))
            continue;
        const QString number = QString::number(i + 1);
        const qreal width = PanelText::width(number, numberSize, true);
        PanelText::draw(painter, QPointF(line.center().x() - width / 2, line.top() + numberAscent),
                        number, numberSize, true, QColor(kNumberColor));
    }

    if (needed(PanelStat::paintedArea(_layout.dataStat))) {
        // Its glow ends where its layer does, whichever of the two paints it: what the
        // layer does not repaint stays as it is.
        const QRect layer = _dataLayer->geometry();
        painter.save();
        painter.setClipRect(
            QRectF((QPointF(layer.topLeft()) - _origin) / _scale, QSizeF(layer.size()) / _scale),
            Qt::IntersectClip);
        _dataStat->paint(painter, _layout.dataStat);
        painter.restore();
    }
    if (needed(PanelStat::paintedArea(_layout.powerStat)))
        _powerStat->paint(painter, _layout.powerStat);

    const QRectF window = _layout.window;
    if (!needed(window))
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kWindowFill));
    painter.drawRoundedRect(window, DevicePanelLayout::windowRadius,
                            DevicePanelLayout::windowRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRoundedRect(window.adjusted(0.5, 0.5, -0.5, -0.5),
                            DevicePanelLayout::windowRadius - 0.5,
                            DevicePanelLayout::windowRadius - 0.5);
}
