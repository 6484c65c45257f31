#include "device/power_chart.h"

#include "style/theme.h"
#include "widgets/chart_scale.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <cmath>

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
const QStringList kDayMarks{QStringLiteral("\u221224시간"), QStringLiteral("\u221212시간"),
                            QStringLiteral("지금")};

// A minute's average watts over the part of it the record covers.
double averageWatts(const EnergyRow &row) {
    return row.coveredMs > 0 ? row.kwh * 3.6e9 / double(row.coveredMs) : 0.0;
}

std::optional<ChartScale> dayScale(const QList<EnergyRow> &minutes) {
    if (minutes.isEmpty())
        return std::nullopt;
    double high = 0;
    for (const EnergyRow &row : minutes)
        high = qMax(high, averageWatts(row));
    return ChartScale::around(0, qint64(std::ceil(high)), 50);
}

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

// The record's minutes of the last 24 hours as one line of watts, a minute the record
// does not hold breaking it, over the day's time marks.
class PowerChart::DayPlot : public QWidget {
public:
    explicit DayPlot(const QList<EnergyRow> &minutes, QWidget *parent)
        : QWidget(parent), _minutes(minutes) {
        setMinimumHeight(kPlotHeight);
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    QDateTime end;

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &roles = Theme::roles();
        QPainter p(this);
        p.fillRect(rect(), roles.surfaceContainerLow);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = Theme::font(11);
        const QFontMetrics metrics(font);
        p.setFont(font);
        const std::optional<ChartScale> scale = dayScale(_minutes);
        const QString topLabel =
            scale ? QString::number(scale->top) + QStringLiteral(" W") : QString();
        const QString bottomLabel =
            scale ? QString::number(scale->bottom) + QStringLiteral(" W") : QString();
        const int labelWidth =
            qMax(metrics.horizontalAdvance(topLabel), metrics.horizontalAdvance(bottomLabel));
        const int line = metrics.height();
        const double left = labelWidth + kLabelGap;
        const double right = width() - 1;
        const QRectF band(QPointF(left, line / 2.0), QPointF(right, height() - line * 1.5));
        p.setPen(QPen(roles.outlineVariant, 1));
        p.drawLine(band.bottomLeft(), band.bottomRight());
        p.drawLine(band.topLeft(), band.topRight());
        p.setPen(roles.onSurfaceVariant);
        if (scale) {
            p.drawText(QRectF(0, band.top() - line / 2.0, labelWidth, line),
                       Qt::AlignRight | Qt::AlignVCenter, topLabel);
            p.drawText(QRectF(0, band.bottom() - line / 2.0, labelWidth, line),
                       Qt::AlignRight | Qt::AlignVCenter, bottomLabel);
        }
        const QRectF times(left, height() - line, right - left, line);
        p.drawText(times, Qt::AlignLeft | Qt::AlignVCenter, kDayMarks[0]);
        p.drawText(times, Qt::AlignHCenter | Qt::AlignVCenter, kDayMarks[1]);
        p.drawText(times, Qt::AlignRight | Qt::AlignVCenter, kDayMarks[2]);
        if (!scale || !end.isValid())
            return;
        const double span = 24.0 * 3600 * 1000;
        const auto x = [&](const QDateTime &at) {
            return right - double(at.msecsTo(end)) / span * (right - left);
        };
        QPainterPath path;
        QDateTime previous;
        for (const EnergyRow &row : _minutes) {
            const QPointF at(x(row.start.addSecs(30)),
                             band.bottom() - scale->position(averageWatts(row)) * band.height());
            // The next minute joins the line; after a minute not held, a gap.
            if (previous.isValid() && previous.secsTo(row.start) == 60)
                path.lineTo(at);
            else
                path.moveTo(at);
            // A minute alone still shows, as a short stroke.
            if (!previous.isValid() || previous.secsTo(row.start) != 60)
                path.lineTo(at + QPointF(0.5, 0));
            previous = row.start;
        }
        p.setPen(QPen(roles.primary, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }

private:
    const QList<EnergyRow> &_minutes;
};

PowerChart::PowerChart(QWidget *parent, Clock::Duration moveEvery)
    : Card(parent), _moveEvery(moveEvery) {
    const auto &roles = Theme::roles();
    setObjectName(QStringLiteral("powerChart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    _title = new QLabel(QStringLiteral("전력 (최근 10분)"), this);
    _title->setFont(Theme::font(14, QFont::DemiBold));
    layout->addWidget(_title);
    // The choice of the ten minutes or the record's 24 hours, once there is a record.
    _choice = new QWidget(this);
    auto *choices = new QHBoxLayout(_choice);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(8);
    auto *group = new QButtonGroup(_choice);
    for (QPushButton **button : {&_tenMinutes, &_dayButton}) {
        const bool day = button == &_dayButton;
        *button = new QPushButton(day ? QStringLiteral("최근 24시간") : QStringLiteral("최근 10분"),
                                  _choice);
        (*button)->setObjectName(day ? QStringLiteral("powerDay")
                                     : QStringLiteral("powerTenMinutes"));
        (*button)->setCheckable(true);
        (*button)->setChecked(!day);
        group->addButton(*button);
        choices->addWidget(*button);
        connect(*button, &QPushButton::clicked, this, [this, day] { showDay(day); });
    }
    choices->addStretch(1);
    _choice->hide();
    layout->addWidget(_choice);
    _plots = new QStackedWidget(this);
    _plot = new Plot(_series, _plots);
    _plot->setObjectName(QStringLiteral("powerPlot"));
    _plots->addWidget(_plot);
    _dayPlot = new DayPlot(_day, _plots);
    _dayPlot->setObjectName(QStringLiteral("powerDayPlot"));
    _plots->addWidget(_dayPlot);
    layout->addWidget(_plots);
    _figures = new QLabel(this);
    _figures->setObjectName(QStringLiteral("powerFigures"));
    _figures->setFont(Theme::font(12));
    _figures->setTextFormat(Qt::PlainText);
    Theme::tint(_figures, roles.onSurfaceVariant);
    layout->addWidget(_figures);
    _legend = new QLabel(QStringLiteral("진한 선 = 전력 (W) · 흐린 선 = 전압 (V)"), this);
    _legend->setFont(Theme::font(12));
    Theme::tint(_legend, roles.onSurfaceVariant);
    layout->addWidget(_legend);
    _show();
}

void PowerChart::setDayMinutes(DayMinutes minutes) {
    _dayMinutes = std::move(minutes);
    _choice->setVisible(bool(_dayMinutes));
    if (!_dayMinutes)
        showDay(false);
}

void PowerChart::showDay(bool day) {
    _showsDay = day && _dayMinutes;
    _tenMinutes->setChecked(!_showsDay);
    _dayButton->setChecked(_showsDay);
    _plots->setCurrentWidget(_showsDay ? static_cast<QWidget *>(_dayPlot) : _plot);
    _title->setText(_showsDay ? QStringLiteral("전력 (최근 24시간, 1분 평균)")
                              : QStringLiteral("전력 (최근 10분)"));
    _legend->setText(_showsDay
                         ? QStringLiteral("선 = 1분마다의 평균 전력 (W) · 끊긴 곳 = 기록 없음")
                         : QStringLiteral("진한 선 = 전력 (W) · 흐린 선 = 전압 (V)"));
    if (_showsDay)
        refreshDay();
    else
        _show();
}

void PowerChart::refreshDay() {
    if (!_showsDay)
        return;
    _day = _dayMinutes();
    _dayPlot->end = Clock::wallNow();
    _showDay();
    _dayPlot->update();
}

QString PowerChart::daySummary() const {
    if (_day.isEmpty())
        return QStringLiteral("최근 24시간 전력: 기록 없음");
    double high = 0, kwh = 0;
    qint64 covered = 0;
    for (const EnergyRow &row : _day) {
        high = qMax(high, averageWatts(row));
        kwh += row.kwh;
        covered += row.coveredMs;
    }
    const qint64 minutes = covered / 60'000;
    const QString recorded = minutes >= 60
                                 ? QStringLiteral("%1시간 %2분").arg(minutes / 60).arg(minutes % 60)
                                 : QStringLiteral("%1분").arg(minutes);
    return QStringLiteral("최근 24시간 전력: 평균 %1 W, 최고 %2 W, 사용량 %3 kWh, 기록된 시간 %4")
        .arg(qRound64(covered > 0 ? kwh * 3.6e9 / double(covered) : 0.0))
        .arg(qRound64(high))
        .arg(QString::number(kwh, 'f', 3), recorded);
}

void PowerChart::_showDay() {
    const QString summary = daySummary();
    const QString figures = summary.mid(summary.indexOf(u':') + 2);
    if (_figures->text() != figures)
        _figures->setText(figures);
    _dayPlot->setAccessibleName(summary);
    const std::optional<ChartScale> scale = dayScale(_day);
    _dayPlot->setAccessibleDescription(scale ? QStringLiteral("전력 %1 W~%2 W, %3")
                                                   .arg(scale->bottom)
                                                   .arg(scale->top)
                                                   .arg(kDayMarks.join(QStringLiteral(" · ")))
                                             : kDayMarks.join(QStringLiteral(" · ")));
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
    if (_showsDay)
        return;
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
