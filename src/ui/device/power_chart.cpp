#include "device/power_chart.h"

#include "device/chart_scale.h"
#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPlotHeight = 150;
// Between the scale's values and the lines.
constexpr int kLabelGap = 6;
// The watts' band takes this part of the height the two bands share.
constexpr double kWattsShare = 0.62;

QString wattsText(std::optional<qint64> watts) {
    return watts ? QString::number(*watts) + QStringLiteral(" W") : QStringLiteral("-");
}

// The lowest and highest of one reading over the points that have it.
std::optional<std::pair<qint64, qint64>> range(const QList<PowerSeries::Point> &points,
                                               std::optional<qint64> PowerSeries::Point::*reading) {
    std::optional<std::pair<qint64, qint64>> found;
    for (const PowerSeries::Point &point : points) {
        const std::optional<qint64> &v = point.*reading;
        if (!v)
            continue;
        if (!found)
            found = std::pair(*v, *v);
        found->first = qMin(found->first, *v);
        found->second = qMax(found->second, *v);
    }
    return found;
}

// Watts from zero; volts around what they were, at least 20 V wide.
std::optional<ChartScale> wattsScale(const PowerSeries &series) {
    const auto watts = range(series.points(), &PowerSeries::Point::watts);
    if (!watts)
        return std::nullopt;
    return ChartScale::around(0, watts->second, 50);
}

std::optional<ChartScale> voltsScale(const PowerSeries &series) {
    const auto volts = range(series.points(), &PowerSeries::Point::volts);
    if (!volts)
        return std::nullopt;
    return ChartScale::around(volts->first, volts->second, 20);
}

// The values at the top and bottom of the watts' and the volts' scale, in that order;
// none before the first status.
QStringList scaleLabels(const PowerSeries &series) {
    const std::optional<ChartScale> watts = wattsScale(series);
    const std::optional<ChartScale> volts = voltsScale(series);
    if (!watts || !volts)
        return {};
    return {QString::number(watts->top) + QStringLiteral(" W"),
            QString::number(watts->bottom) + QStringLiteral(" W"),
            QString::number(volts->top) + QStringLiteral(" V"),
            QString::number(volts->bottom) + QStringLiteral(" V")};
}

// The time marks under the lines, left to right.
const QStringList kTimeMarks{QStringLiteral("\u221210분"), QStringLiteral("\u22125분"),
                             QStringLiteral("지금")};

} // namespace

// The painted lines, each in a band of its own with its scale's values at the band's
// top and bottom, over the time marks of the ten minutes; reads the chart's series.
class PowerChart::Plot : public QWidget {
public:
    explicit Plot(const PowerSeries &series, QWidget *parent) : QWidget(parent), _series(series) {
        setMinimumHeight(kPlotHeight);
        // It paints the card's surface under its lines: a redraw of the lines repaints
        // the plot alone, not the card, the column and the screen under it.
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &roles = Theme::roles();
        QPainter p(this);
        p.fillRect(rect(), roles.surfaceContainerLow);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = Theme::font(11);
        const QFontMetrics metrics(font);
        p.setFont(font);
        const std::optional<ChartScale> watts = wattsScale(_series);
        const std::optional<ChartScale> volts = voltsScale(_series);
        const QStringList labels = scaleLabels(_series);
        int labelWidth = 0;
        for (const QString &label : labels)
            labelWidth = qMax(labelWidth, metrics.horizontalAdvance(label));

        // Half a line of text above the top value and below the bottom one, a line and
        // a half between the bands, and a line for the time marks.
        const int line = metrics.height();
        const double left = labelWidth + kLabelGap;
        const double right = width() - 1;
        const double bandsTop = line / 2.0;
        const double bandsBottom = height() - line - line / 2.0;
        const double between = line * 1.5;
        const double wattsBottom = bandsTop + (bandsBottom - bandsTop - between) * kWattsShare;
        const QRectF wattsBand(QPointF(left, bandsTop), QPointF(right, wattsBottom));
        const QRectF voltsBand(QPointF(left, wattsBottom + between), QPointF(right, bandsBottom));

        p.setPen(QPen(roles.outlineVariant, 1));
        for (const QRectF &band : {wattsBand, voltsBand}) {
            p.drawLine(band.bottomLeft(), band.bottomRight());
            p.drawLine(band.topLeft(), band.topRight());
        }
        p.setPen(roles.onSurfaceVariant);
        const auto value = [&](const QString &text, double y) {
            p.drawText(QRectF(0, y - line / 2.0, labelWidth, line),
                       Qt::AlignRight | Qt::AlignVCenter, text);
        };
        if (labels.size() == 4) {
            value(labels[0], wattsBand.top());
            value(labels[1], wattsBand.bottom());
            value(labels[2], voltsBand.top());
            value(labels[3], voltsBand.bottom());
        }
        const QRectF times(left, height() - line, right - left, line);
        p.drawText(times, Qt::AlignLeft | Qt::AlignVCenter, kTimeMarks[0]);
        p.drawText(times, Qt::AlignHCenter | Qt::AlignVCenter, kTimeMarks[1]);
        p.drawText(times, Qt::AlignRight | Qt::AlignVCenter, kTimeMarks[2]);

        const QList<PowerSeries::Point> &points = _series.points();
        if (points.isEmpty() || !watts || !volts)
            return;
        const Clock::Duration end = points.last().at;
        const double span =
            double(std::chrono::duration_cast<Clock::Duration>(PowerSeries::window).count());
        const auto x = [&](Clock::Duration at) {
            return right - double((end - at).count()) / span * (right - left);
        };
        const auto draw = [&](std::optional<qint64> PowerSeries::Point::*reading,
                              const ChartScale &scale, const QRectF &band, const QPen &pen) {
            QPainterPath path;
            bool drawing = false;
            for (const PowerSeries::Point &point : points) {
                const std::optional<qint64> &v = point.*reading;
                if (!v) {
                    drawing = false; // a gap
                    continue;
                }
                const QPointF at(x(point.at),
                                 band.bottom() - scale.position(double(*v)) * band.height());
                if (drawing)
                    path.lineTo(at);
                else
                    path.moveTo(at);
                drawing = true;
            }
            p.setPen(pen);
            p.drawPath(path);
        };
        QColor voltsColor = roles.secondary;
        voltsColor.setAlphaF(0.7);
        draw(&PowerSeries::Point::volts, *volts, voltsBand,
             QPen(voltsColor, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        draw(&PowerSeries::Point::watts, *watts, wattsBand,
             QPen(roles.primary, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

private:
    const PowerSeries &_series;
};

PowerChart::PowerChart(QWidget *parent, Clock::Duration moveEvery)
    : Card(parent), _moveEvery(moveEvery) {
    const auto &roles = Theme::roles();
    setObjectName(QStringLiteral("powerChart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("전력 (최근 10분)"), this);
    title->setFont(Theme::font(14, QFont::DemiBold));
    layout->addWidget(title);
    _plot = new Plot(_series, this);
    _plot->setObjectName(QStringLiteral("powerPlot"));
    layout->addWidget(_plot);
    _figures = new QLabel(this);
    _figures->setObjectName(QStringLiteral("powerFigures"));
    _figures->setFont(Theme::font(12));
    _figures->setTextFormat(Qt::PlainText);
    Theme::tint(_figures, roles.onSurfaceVariant);
    layout->addWidget(_figures);
    auto *legend = new QLabel(QStringLiteral("진한 선 = 전력 (W) · 흐린 선 = 전압 (V)"), this);
    legend->setFont(Theme::font(12));
    Theme::tint(legend, roles.onSurfaceVariant);
    layout->addWidget(legend);
    _show();
}

void PowerChart::add(const std::optional<DeviceStatus> &status, Clock::Duration now) {
    const QList<PowerSeries::Point> &points = _series.points();
    const std::optional<PowerSeries::Point> before =
        points.isEmpty() ? std::nullopt : std::optional(points.last());
    // The lines' scales as drawn: a reading at either end of one that leaves the window
    // rescales it.
    const auto scales = [this] { return std::pair(wattsScale(_series), voltsScale(_series)); };
    const auto scalesBefore = scales();
    _series.add(status, now);
    _show();
    const PowerSeries::Point &added = points.last();
    const bool same = before && before->watts == added.watts && before->volts == added.volts &&
                      scales() == scalesBefore;
    if (same && _movedAt && now - *_movedAt < _moveEvery)
        return;
    _movedAt = now;
    _plot->update();
}

void PowerChart::_show() {
    const QString figures = QStringLiteral("지금 ") + wattsText(_series.current()) +
                            QStringLiteral(" · 최저 ") + wattsText(_series.minimum()) +
                            QStringLiteral(" · 최고 ") + wattsText(_series.maximum());
    if (_figures->text() != figures)
        _figures->setText(figures);
    _plot->setAccessibleName(_series.summary());
    // What the picture's scales and marks say, for a screen reader.
    const QStringList labels = scaleLabels(_series);
    _plot->setAccessibleDescription(labels.isEmpty()
                                        ? kTimeMarks.join(QStringLiteral(" · "))
                                        : QStringLiteral("전력 %1~%2, 전압 %3~%4, %5")
                                              .arg(labels[1], labels[0], labels[3], labels[2],
                                                   kTimeMarks.join(QStringLiteral(" · "))));
}
