#pragma once

#include <QRectF>
#include <array>

// Where every part of the front panel sits in the drawing at its design size: 320
// wide, as high as its contents. Positions are in design units from the top left
// corner of the panel's body.
struct DevicePanelLayout {
    static constexpr qreal width = 320;
    static constexpr qreal border = 1;
    static constexpr qreal marginLeft = 16;
    static constexpr qreal marginTop = 20;
    static constexpr qreal marginRight = 16;
    static constexpr qreal marginBottom = 16;
    static constexpr qreal bodyRadius = 8;
    static constexpr qreal numberGap = 6;
    static constexpr qreal numberSize = 12;
    static constexpr qreal sectionGap = 8;
    static constexpr qreal leftColumnWidth = 72;
    static constexpr qreal powerBoxWidth = 36;
    static constexpr qreal powerBoxBelow = 20;
    static constexpr qreal windowRadius = 6;
    static constexpr qreal windowMargin = 10;
    static constexpr qreal rowGap = 6;

    static constexpr qreal channelCapSize = 20;
    static constexpr qreal channelClearance = 12;
    static constexpr qreal powerCapSize = 22;
    static constexpr qreal powerClearance = 4;

    qreal height = 0;
    std::array<QRectF, 8> lamps;          // the lamp itself, 13 by 13
    std::array<QRectF, 8> numbers;        // one line of the channel number
    std::array<QRectF, 8> channelButtons; // the button's whole box
    QRectF dataStat;                      // box the DATA stat is centred in
    QRectF powerStat;
    QRectF powerButton;
    QRectF window;              // readout window, border included
    std::array<QRectF, 3> rows; // V, A and W lines

    QRectF body() const { return QRectF(0, 0, width, height); }

    static DevicePanelLayout compute();
};
