#include "widgets/busy_spinner.h"

#include "style/theme.h"

#include <QPainter>
#include <cmath>
#include <numbers>

BusySpinner::BusySpinner(QWidget *parent, int diameter) : QWidget(parent), _diameter(diameter) {
    setFixedSize(sizeHint());
    _tick.setInterval(16);
    connect(&_tick, &QTimer::timeout, this, [this] {
        _step = (_step + 1) % 360;
        update();
    });
}

QSize BusySpinner::sizeHint() const {
    return QSize(_diameter, _diameter);
}

void BusySpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = _diameter / 12.0;
    QRectF r = QRectF(rect()).adjusted(width, width, -width, -width);
    QPen pen(Theme::roles().primary, width, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arc turns while its length breathes between a short and a long stroke.
    const double turn = _step * 6.0;
    const double span = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(_step * std::numbers::pi / 90.0));
    p.drawArc(r, int(-turn * 16), int(span * 16));
}

void BusySpinner::showEvent(QShowEvent *) {
    _tick.start();
}

void BusySpinner::hideEvent(QHideEvent *) {
    _tick.stop();
}
