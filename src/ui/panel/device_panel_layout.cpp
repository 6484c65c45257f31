#include "panel/device_panel_layout.h"

#include "panel/panel_led.h"
#include "panel/panel_push_button.h"
#include "panel/panel_stat.h"
#include "panel/panel_text.h"
#include "panel/seg_row.h"

#include <algorithm>

namespace {

qreal buttonBox(qreal capSize, qreal clearance) {
    return 2 * PanelPushButton::ringWidth + capSize + 2 * clearance;
}

} // namespace

DevicePanelLayout DevicePanelLayout::compute() {
    DevicePanelLayout l;
    // The margins count from the inner edge of the border.
    const qreal left = border + marginLeft;
    const qreal top = border + marginTop;
    const qreal inner = width - 2 * border - marginLeft - marginRight;

    // Eight equal columns: lamp, gap, number, button, centred in each.
    const qreal column = inner / 8;
    const qreal numberHeight = PanelText::lineHeight(numberSize, true);
    const qreal channelBox = buttonBox(channelCapSize, channelClearance);
    for (int i = 0; i < 8; ++i) {
        const qreal x = left + column * i;
        l.lamps[i] = QRectF(x + (column - PanelLed::diameter) / 2, top, PanelLed::diameter,
                            PanelLed::diameter);
        const qreal numberTop = top + PanelLed::diameter + numberGap;
        l.numbers[i] = QRectF(x, numberTop, column, numberHeight);
        l.channelButtons[i] = QRectF(x, numberTop + numberHeight, column, channelBox);
    }
    const qreal bottomTop = l.channelButtons[0].bottom() + sectionGap;

    // The bottom row is as high as its tallest item: the lamps-and-power column or
    // the readout window with three lines at least rowGap apart.
    const qreal powerBox = buttonBox(powerCapSize, powerClearance);
    const qreal leftHeight = PanelStat::height + powerBox + powerBoxBelow;
    const qreal rowHeight = SegRow::lineHeight();
    const qreal windowInset = border + windowMargin;
    const qreal windowHeight = 2 * windowInset + 3 * rowHeight + 2 * rowGap;
    const qreal bottomHeight = std::max(leftHeight, windowHeight);

    const qreal half = leftColumnWidth / 2;
    l.dataStat = QRectF(left, bottomTop, half, PanelStat::height);
    l.powerStat = QRectF(left + half, bottomTop, half, PanelStat::height);
    l.powerButton =
        QRectF(left, bottomTop + bottomHeight - powerBoxBelow - powerBox, powerBoxWidth, powerBox);

    const qreal windowLeft = left + leftColumnWidth + sectionGap;
    l.window = QRectF(windowLeft, bottomTop, left + inner - windowLeft, bottomHeight);
    const QRectF rowsArea = l.window.adjusted(windowInset, windowInset, -windowInset, -windowInset);
    const qreal spacing = (rowsArea.height() - 3 * rowHeight) / 2;
    for (int i = 0; i < 3; ++i)
        l.rows[i] = QRectF(rowsArea.left(), rowsArea.top() + i * (rowHeight + spacing),
                           rowsArea.width(), rowHeight);

    l.height = bottomTop + bottomHeight + marginBottom + border;
    return l;
}
