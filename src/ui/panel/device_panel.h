#pragma once

#include "panel/device_panel_inputs.h"
#include "panel/device_panel_layout.h"

#include <QWidget>
#include <array>

class PanelLampLayer;
class PanelLed;
class PanelPushButton;
class PanelStat;
class SegRow;

// The front of the HM-4SV as the device screen shows it: eight channels with lamp,
// number and press button; the DATA and POWER lamps with the power button; and the
// readout window with volts, amperes and watts in seven-segment digits.
//
// The drawing has a design width of 320. With less width it is scaled down uniformly
// to fit, never enlarged, and it sits centred in its space. Its texts keep their
// sizes whatever the application's font is.
class DevicePanel : public QWidget {
    Q_OBJECT

public:
    explicit DevicePanel(QWidget *parent = nullptr);
    ~DevicePanel() override;

    const DevicePanelInputs &inputs() const { return _inputs; }
    // Shows the inputs; only what changed is redrawn. Lamps and rings fade over 120 ms
    // (the DATA lamp, lit at every status, in fewer steps).
    void setInputs(const DevicePanelInputs &inputs);

    // The colour of the surface the panel stands on, painted around the drawing. With an
    // opaque colour the panel covers its whole rectangle, and a lamp's fade repaints the
    // panel alone rather than every widget under it. None (the default): the panel
    // leaves its surroundings to what lies under it.
    void setBackdrop(const QColor &color);
    QColor backdrop() const { return _backdrop; }

    // Size of the drawing at design size.
    QSizeF designSize() const { return QSizeF(DevicePanelLayout::width, _layout.height); }
    // Scale the drawing is shown at now (1 at most) and where its top left corner sits.
    qreal drawingScale() const { return _scale; }
    QPointF drawingOrigin() const { return _origin; }
    // Maps a rectangle of the drawing at design size to this widget's pixels.
    QRectF toWidget(const QRectF &designRect) const;
    const DevicePanelLayout &layoutGeometry() const { return _layout; }

    // Channel buttons 0 to 7, then the power button; readout lines V, A, W.
    PanelPushButton *channelButton(int index) const { return _channelButtons.at(index); }
    PanelPushButton *powerButton() const { return _powerButton; }
    SegRow *readoutRow(int index) const { return _rows.at(index); }
    // The DATA lamp's own opaque layer, which its fade repaints (no part of the
    // accessibility tree).
    QWidget *dataLampLayer() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _placeParts();
    void _updateDesignArea(const QRectF &designRect);
    void _apply(bool animate);
    // Paints the drawing within area (this widget's pixels), for the panel and its
    // lamp layer alike.
    void _paintArea(QPainter &painter, const QRect &area) const;
    // Where the DATA lamp's layer may lie, at design size: the lamp's painted area clear
    // of what the press buttons draw.
    QRectF _dataLayerArea() const;

    DevicePanelLayout _layout;
    DevicePanelInputs _inputs;
    qreal _scale = 1;
    QPointF _origin;
    QColor _backdrop;

    std::array<PanelLed *, 8> _lamps{};
    PanelStat *_dataStat = nullptr;
    PanelLampLayer *_dataLayer = nullptr;
    PanelStat *_powerStat = nullptr;
    std::array<PanelPushButton *, 8> _channelButtons{};
    PanelPushButton *_powerButton = nullptr;
    std::array<SegRow *, 3> _rows{};
};
