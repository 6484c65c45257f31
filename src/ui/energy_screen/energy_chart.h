#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

// The energy screen's picture: one bar (or one point of a line) per period, a period the
// record does not hold at all drawn as a hatched gap rather than a zero, one it holds in
// part in a lighter colour with a hatch, periods still to come left empty. It takes the
// focus: Left and Right (Home and End) move from period to period, and a click picks one;
// a screen reader reads the chart's name, and the period picked as its description.
class EnergyChart : public QWidget {
    Q_OBJECT
public:
    enum class Style { Bars, Line };

    struct Period {
        QString mark;              // under the bar: "3", "13", "5월"
        QString spoken;            // the whole of it: "5월 3일 (일): 1.234 kWh, 기록 82%"
        std::optional<double> kwh; // none: the record holds nothing of it
        bool partial = false;      // the record lacks part of it
        bool future = false;       // it has not begun
    };

    explicit EnergyChart(QWidget *parent = nullptr);

    // What the chart shows; the period picked stays where it was when it still exists,
    // otherwise the last one that has begun.
    void show(const QString &name, Style style, QList<Period> periods);
    const QList<Period> &periods() const { return _periods; }
    Style style() const { return _style; }
    int current() const { return _current; }
    void setCurrent(int index);

    QSize sizeHint() const override { return {400, 220}; }
    QSize minimumSizeHint() const override { return {240, 160}; }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF _plotArea() const;
    int _periodAt(const QPointF &point) const;
    void _tell();

    Style _style = Style::Bars;
    QList<Period> _periods;
    int _current = -1;
};
