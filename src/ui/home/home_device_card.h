#pragma once

#include "alerts/alert.h"
#include "link/device_status.h"
#include "options/bridge_options.h"
#include "registry/saved_device.h"

#include "widgets/pressable.h"

#include <QColor>
#include <optional>

// One saved bridge on the home list: a card with the power icon and the status in the
// status colour, the bridge's title, where it is reached, its channel dots and a
// chevron. Activating it (a click, Enter, Space, a screen reader's press) opens the
// bridge.
//
// The card is drawn as one widget, so that a list of hundreds of bridges stays cheap to
// build and to redraw.
class HomeDeviceCard : public Pressable {
    Q_OBJECT
public:
    HomeDeviceCard(SavedDevicePtr device, QWidget *parent = nullptr);

    const SavedDevicePtr &device() const { return _device; }
    // Takes the device record and its latest refresh; redraws when anything changed.
    void setState(const std::optional<DeviceStatus> &status, bool answered, bool remote);
    // The bridge's channel names and locks, for the channel dots' tooltip and the card's
    // accessible text; redraws nothing (the dots look the same), retells only on change.
    void setOptions(const BridgeOptions &options);
    // The bridge's alerts in force: a badge in the error colours, and for a bridge that
    // stopped answering "응답 없음 · HH:MM부터" as its status; redraws only on change.
    void setAlerts(const QList<Alert> &alerts);
    const QList<Alert> &alerts() const { return _alerts; }
    // The badge's text ("전압 낮음", "전압 낮음 외 1"); empty without alerts.
    QString badgeText() const;

    struct Look {
        QString text;
        QColor color;
    };
    static Look statusLook(const std::optional<DeviceStatus> &status, bool answered);
    // "원격 연결" or the address; then " · " and the name when a nickname hides it.
    static QString placeLine(const SavedDevice &device, bool remote);

    // What the card shows.
    QString titleText() const { return _title; }
    QString placeText() const { return _place; }
    QString statusText() const { return _look.text; }
    QColor statusColor() const { return _look.color; }
    // The channel masks drawn, none when no dots are shown.
    std::optional<DeviceStatus> shownStatus() const { return _status; }
    // What the channel dots say, with the channels' names: "켜 둔 채널: 1번(메인 앰프 L),
    // 3번", and the tooltip over them, a line per channel. Empty without dots.
    QString channelsText() const;
    QString channelsToolTip() const;
    // Where the dots are drawn, in the card's pixels; empty without dots.
    QRect dotsRect() const;

    static constexpr qreal dotSize = 10;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    SavedDevicePtr _device;
    QString _title;
    QString _place;
    Look _look;
    std::optional<DeviceStatus> _status;
    BridgeOptions _options;
    QList<Alert> _alerts;
    // The status as the refresh gave it, before an alert of silence replaces its text.
    Look _refreshLook;

    void _retell();
    void _relook();
};
