#include "device/power_chart.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPlotHeight = 96;

QString wattsText(std::optional<qint64> watts) {
    return watts ? QString::number(*watts) + QStringLiteral(" W") : QStringLiteral("-");
}

} // namespace

// The painted lines; reads the chart's series.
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
        const QRectF area = QRectF(rect()).adjusted(1, 4, -1, -4);
        p.setPen(QPen(roles.outlineVariant, 1));
        p.drawLine(area.bottomLeft(), area.bottomRight());

        const QList<PowerSeries::Point> &points = _series.points();
        if (points.isEmpty())
            return;
        const Clock::Duration end = points.last().at;
        const double span =
            double(std::chrono::duration_cast<Clock::Duration>(PowerSeries::window).count());
        const auto x = [&](Clock::Duration at) {
            return area.right() - double((end - at).count()) / span * area.width();
        };
        const auto line = [&](auto value, double top, const QColor &color, qreal width) {
            if (top <= 0)
                return;
            QPainterPath path;
            bool drawing = false;
            for (const PowerSeries::Point &point : points) {
                const std::optional<qint64> v = value(point);
                if (!v) {
                    drawing = false; // a gap
                    continue;
                }
                const QPointF at(x(point.at), area.bottom() - double(*v) / top * area.height());
                if (drawing)
                    path.lineTo(at);
                else
                    path.moveTo(at);
                drawing = true;
            }
            p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        };
        // Volts on their own, lower scale, so the two lines do not lie on each other.
        const double voltsTop = double(_series.maximumVolts().value_or(0)) * 1.6;
        QColor volts = roles.secondary;
        volts.setAlphaF(0.45);
        line([](const PowerSeries::Point &pt) { return pt.volts; }, voltsTop, volts, 1.0);
        const double wattsTop = double(_series.maximum().value_or(0)) * 1.1;
        line([](const PowerSeries::Point &pt) { return pt.watts; }, wattsTop, roles.primary, 2.0);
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
    // The lines' scales: a highest value that leaves the window rescales them.
    const auto scales = [this] { return std::pair(_series.maximum(), _series.maximumVolts()); };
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
}
