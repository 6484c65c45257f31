#include "energy_screen/energy_chart.h"

#include "style/theme.h"
#include "widgets/chart_scale.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr int kLabelGap = 6;

} // namespace

EnergyChart::EnergyChart(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(160);
}

void EnergyChart::show(const QString &name, Style style, QList<Period> periods) {
    const bool sameShape = periods.size() == _periods.size() && style == _style;
    _style = style;
    _periods = std::move(periods);
    setAccessibleName(name);
    int current = sameShape ? _current : -1;
    if (current < 0 || current >= _periods.size()) {
        current = int(_periods.size()) - 1;
        while (current > 0 && _periods.at(current).future)
            --current;
    }
    _current = -1;
    setCurrent(current);
    update();
}

void EnergyChart::setCurrent(int index) {
    if (_periods.isEmpty())
        index = -1;
    else
        index = std::clamp(index, 0, int(_periods.size()) - 1);
    const bool moved = index != _current;
    _current = index;
    _tell();
    update();
    if (moved)
        emit currentChanged(index);
}

void EnergyChart::_tell() {
    const QString spoken = _current >= 0 ? _periods.at(_current).spoken : QString();
    if (accessibleDescription() == spoken)
        return;
    setAccessibleDescription(spoken);
    setToolTip(spoken);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QRectF EnergyChart::_plotArea() const {
    const QFontMetrics metrics(Theme::font(11));
    const int line = metrics.height();
    const int labels = metrics.horizontalAdvance(QStringLiteral("00.0 kWh"));
    return QRectF(QPointF(labels + kLabelGap, line / 2.0),
                  QPointF(width() - 2, height() - line - line / 2.0));
}

int EnergyChart::_periodAt(const QPointF &point) const {
    const QRectF area = _plotArea();
    if (_periods.isEmpty() || !area.adjusted(0, 0, 0, area.bottom()).contains(point))
        return -1;
    const double step = area.width() / double(_periods.size());
    return std::clamp(int((point.x() - area.left()) / step), 0, int(_periods.size()) - 1);
}

void EnergyChart::paintEvent(QPaintEvent *) {
    const auto &roles = Theme::roles();
    QPainter p(this);
    p.fillRect(rect(), roles.surfaceContainerLow);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = Theme::font(11);
    const QFontMetrics metrics(font);
    p.setFont(font);
    const QRectF area = _plotArea();
    const int line = metrics.height();

    double high = 0;
    for (const Period &period : std::as_const(_periods))
        high = qMax(high, period.kwh.value_or(0));
    // The scale in thousandths of a kWh, so that a small record still has round marks.
    const ChartScale scale = ChartScale::around(0, qint64(std::ceil(high * 1000)), 10);
    const auto y = [&](double kwh) {
        return area.bottom() - scale.position(kwh * 1000) * area.height();
    };
    const auto kwhLabel = [](qint64 milli) {
        return QString::number(double(milli) / 1000.0, 'g', 4) + QStringLiteral(" kWh");
    };
    p.setPen(QPen(roles.outlineVariant, 1));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.topLeft(), area.topRight());
    p.setPen(roles.onSurfaceVariant);
    p.drawText(QRectF(0, area.top() - line / 2.0, area.left() - kLabelGap, line),
               Qt::AlignRight | Qt::AlignVCenter, kwhLabel(scale.top));
    p.drawText(QRectF(0, area.bottom() - line / 2.0, area.left() - kLabelGap, line),
               Qt::AlignRight | Qt::AlignVCenter, kwhLabel(scale.bottom));
    if (_periods.isEmpty())
        return;

    const double step = area.width() / double(_periods.size());
    // Marks under the periods, as many as there is room for.
    const int every =
        std::max(1, int(std::ceil(metrics.horizontalAdvance(QStringLiteral("00월")) * 1.4 / step)));
    for (int i = 0; i < _periods.size(); i += every) {
        const QRectF cell(area.left() + i * step - step, area.bottom() + line / 2.0, step * 3,
                          line);
        p.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, _periods.at(i).mark);
    }

    QColor gapColor = roles.onSurfaceVariant;
    gapColor.setAlphaF(0.35);
    QColor partialColor = roles.primary;
    partialColor.setAlphaF(0.45);
    for (int i = 0; i < _periods.size(); ++i) {
        const Period &period = _periods.at(i);
        const QRectF column(area.left() + i * step, area.top(), step, area.height());
        if (i == _current) {
            QColor pick = roles.primary;
            pick.setAlphaF(hasFocus() ? 0.18 : 0.08);
            p.fillRect(column, pick);
        }
        if (period.future)
            continue;
        if (!period.kwh) {
            // A gap: nothing recorded, which is not a zero.
            p.fillRect(column.adjusted(step * 0.15, 0, -step * 0.15, 0),
                       QBrush(gapColor, Qt::BDiagPattern));
            continue;
        }
        if (_style == Style::Bars) {
            const QRectF bar(QPointF(column.left() + step * 0.15, y(*period.kwh)),
                             QPointF(column.right() - step * 0.15, area.bottom()));
            p.fillRect(bar, period.partial ? partialColor : roles.primary);
            if (period.partial)
                p.fillRect(
                    column.adjusted(step * 0.15, 0, -step * 0.15, 0)
                        .intersected(QRectF(column.topLeft(), QPointF(column.right(), bar.top()))),
                    QBrush(gapColor, Qt::BDiagPattern));
        }
    }
    if (_style == Style::Line) {
        QPainterPath path;
        bool drawing = false;
        for (int i = 0; i < _periods.size(); ++i) {
            const Period &period = _periods.at(i);
            if (!period.kwh || period.future) {
                drawing = false;
                continue;
            }
            const QPointF at(area.left() + (i + 0.5) * step, y(*period.kwh));
            drawing ? path.lineTo(at) : path.moveTo(at);
            drawing = true;
        }
        p.setPen(QPen(roles.primary, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        for (int i = 0; i < _periods.size(); ++i) {
            const Period &period = _periods.at(i);
            if (!period.kwh || period.future)
                continue;
            const QPointF at(area.left() + (i + 0.5) * step, y(*period.kwh));
            p.setBrush(period.partial ? roles.surfaceContainerLow : roles.primary);
            p.drawEllipse(at, 3, 3);
        }
    }
    if (hasFocus() && _current >= 0) {
        p.setPen(QPen(roles.primary, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(area.left() + _current * step, area.top(), step, area.height()));
    }
}

void EnergyChart::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrent(_current - 1);
        return;
    case Qt::Key_Right:
        setCurrent(_current + 1);
        return;
    case Qt::Key_Home:
        setCurrent(0);
        return;
    case Qt::Key_End:
        setCurrent(int(_periods.size()) - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EnergyChart::mousePressEvent(QMouseEvent *event) {
    const int at = _periodAt(event->position());
    if (at >= 0) {
        setFocus(Qt::MouseFocusReason);
        setCurrent(at);
    }
    QWidget::mousePressEvent(event);
}

void EnergyChart::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void EnergyChart::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}
