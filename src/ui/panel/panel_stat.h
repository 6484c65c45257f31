#pragma once

#include "panel/panel_led.h"

#include <QObject>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

// A lamp with its caption under it, as the DATA and POWER lamps of the front panel.
class PanelStat : public QObject {
    Q_OBJECT

public:
    static constexpr qreal captionSize = 8.5;
    static constexpr qreal captionLine = 12;
    static constexpr qreal captionMaxWidth = 60;
    static constexpr qreal gap = 4;
    static constexpr qreal height = PanelLed::diameter + gap + captionLine;

    PanelStat(QString label, QColor color, QObject *parent = nullptr);

    QString label() const { return _label; }
    bool on() const { return _led.on(); }
    void setOn(bool on, bool animate = true) { _led.setOn(on, animate); }
    void setFadeFrame(std::chrono::milliseconds frame) { _led.setFadeFrame(frame); }

    // Where the lamp sits in a stat drawn into box (its top, centred across box).
    static QPointF lampTopLeft(const QRectF &box);
    // The area a paint into box may touch.
    static QRectF paintedArea(const QRectF &box);
    // Paints the stat centred across box, from the top of box.
    void paint(QPainter &painter, const QRectF &box) const;

signals:
    void changed();

private:
    QString _label;
    PanelLed _led;
    // The caption's layout, kept between paints: the lamp's fade redraws it many
    // times a second.
    mutable QStaticText _caption;
};
