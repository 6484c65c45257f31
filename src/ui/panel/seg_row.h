#pragma once

#include "panel/panel_part.h"
#include "panel/seg_painter.h"

// One line of the readout window: seven-segment digits followed by the unit letter,
// both aligned to the right end and the bottom of the line. It repaints only when its
// text changes, and presents itself to assistive technology as one label ("230 V").
class SegRow : public PanelPart {
    Q_OBJECT

public:
    static constexpr qreal unitWidth = 16;
    static constexpr qreal unitSize = 12;

    explicit SegRow(QWidget *parent = nullptr);
    SegRow(const QString &text, const QString &unit, QWidget *parent = nullptr);

    QString text() const { return _painter.text(); }
    void setText(const QString &text);
    QString unit() const { return _unit; }
    void setUnit(const QString &unit);

    // The text read out for the line: the text without surrounding spaces, a space,
    // the unit.
    QString accessibleLabel() const;

    // Height of a line in design units.
    static qreal lineHeight();
    // Width the digits and the unit take in design units.
    qreal contentWidth() const;
    // Where the digits go, in design units, within a line of the given size.
    QRectF digitArea(const QSizeF &line) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _announce();

    SegPainter _painter;
    QString _unit;
};
