/*
 * Pairs the three panel widget classes with the interfaces that describe them; the PanelPushButton
 * constructor calls install(), so the call repeats with each button created.
 */
#include "panel/panel_accessibility.h"

#include "panel/device_panel.h"
#include "panel/device_panel_accessible.h"
#include "panel/panel_push_button.h"
#include "panel/panel_push_button_accessible.h"
#include "panel/seg_row.h"
#include "panel/seg_row_accessible.h"
#include "widgets/accessible_factory.h"

void PanelAccessibility::install() {
    installAccessible<PanelPushButton, PanelPushButtonAccessible>();
    installAccessible<SegRow, SegRowAccessible>();
    installAccessible<DevicePanel, DevicePanelAccessible>();
}
