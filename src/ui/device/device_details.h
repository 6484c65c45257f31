#pragma once

#include "device/device_state.h"
#include "registry/saved_device.h"

#include "widgets/card.h"

class DeviceDetailRow;
class ListRow;

// The second card of the device screen: what is known about the bridge, one compact
// row each, and the row that opens the Wi-Fi setup screen for it.
class DeviceDetails : public Card {
    Q_OBJECT
public:
    explicit DeviceDetails(QWidget *parent = nullptr);

    // Shows the device and the screen's state; viaCloud tells whether the latest
    // answer for the bridge's address came through the relay. Only rows whose text
    // changed are redrawn.
    void draw(const SavedDevice &device, const DeviceState &state, bool viaCloud);

    // The rows in their order: 기기, 주소, 연결, 밖에서 제어, QX7D 프로그램, 앱 버전, 공유기.
    QList<DeviceDetailRow *> rows() const { return _rows; }
    ListRow *changeNetworkRow() const { return _changeNetwork; }

signals:
    // "공유기 바꾸기" was pressed.
    void changeNetworkRequested();

private:
    QList<DeviceDetailRow *> _rows;
    ListRow *_changeNetwork;
};
