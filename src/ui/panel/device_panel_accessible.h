#pragma once

#include <QAccessibleWidget>

class DevicePanel;

// What assistive technology sees of the front panel: its press buttons and readout lines
// in reading order, without the layer its DATA lamp is painted in.
class DevicePanelAccessible : public QAccessibleWidget {
public:
    explicit DevicePanelAccessible(DevicePanel *panel);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QList<QWidget *> _parts() const;
};
