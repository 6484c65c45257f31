#include "panel/device_panel_accessible.h"

#include "panel/device_panel.h"

DevicePanelAccessible::DevicePanelAccessible(DevicePanel *panel) : QAccessibleWidget(panel) {}

QList<QWidget *> DevicePanelAccessible::_parts() const {
    const auto *panel = static_cast<const DevicePanel *>(widget());
    QList<QWidget *> parts;
    for (QObject *child : panel->children()) {
        auto *part = qobject_cast<QWidget *>(child);
        if (part && !part->isWindow() && part != panel->dataLampLayer())
            parts.append(part);
    }
    return parts;
}

int DevicePanelAccessible::childCount() const {
    return int(_parts().size());
}

QAccessibleInterface *DevicePanelAccessible::child(int index) const {
    const QList<QWidget *> parts = _parts();
    if (index < 0 || index >= parts.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(parts.at(index));
}

int DevicePanelAccessible::indexOfChild(const QAccessibleInterface *child) const {
    if (!child)
        return -1;
    return int(_parts().indexOf(qobject_cast<QWidget *>(child->object())));
}
