#include "panel/panel_accessibility.h"

#include "panel/panel_push_button.h"
#include "panel/panel_push_button_accessible.h"
#include "panel/seg_row.h"
#include "panel/seg_row_accessible.h"

#include <QAccessible>

namespace {

QAccessibleInterface *panelInterface(const QString &className, QObject *object) {
    if (className == QLatin1String("PanelPushButton")) {
        if (auto *button = qobject_cast<PanelPushButton *>(object))
            return new PanelPushButtonAccessible(button);
    }
    if (className == QLatin1String("SegRow")) {
        if (auto *row = qobject_cast<SegRow *>(object))
            return new SegRowAccessible(row);
    }
    return nullptr;
}

} // namespace

void PanelAccessibility::install() {
    static const bool installed = [] {
        QAccessible::installFactory(panelInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
