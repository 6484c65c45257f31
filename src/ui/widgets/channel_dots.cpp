#include "widgets/channel_dots.h"

#include "style/theme.h"

#include <QPainter>
#include <cmath>

ChannelDots::ChannelDots(QWidget *parent, qreal size) : QWidget(parent), _size(size) {
    setFixedSize(sizeHint());
}

void ChannelDots::setMasks(qint64 activeMask, qint64 useMask) {
    if (activeMask == _activeMask && useMask == _useMask)
        return;
    _activeMask = activeMask;
    _useMask = useMask;
    update();
}

QSize ChannelDots::sizeHint() const {
    return QSize(int(std::ceil(rowWidth(_size))), int(std::ceil(_size)));
}

void ChannelDots::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QPointF(0, (height() - _size) / 2), _size, _activeMask, _useMask);
}

void ChannelDots::paint(QPainter &p, QPointF topLeft, qreal size, qint64 activeMask,
                        qint64 useMask) {
    const qreal ring = size <= 16 ? 1 : 2;
    const QColor green = Theme::greenA400();
    // The scheme's outline role: an off channel's ring stands at over 5:1 against the
    // cards (3:1 is what a graphic needs to be counted at a glance).
    const QColor outline = Theme::roles().outline;
    p.save();
    for (int i = 0; i < 8; ++i) {
        const qreal left = topLeft.x() + gap + i * (size + 2 * gap);
        // The ring lies inside the dot's diameter.
        const QRectF dot(left + ring / 2, topLeft.y() + ring / 2, size - ring, size - ring);
        p.setBrush((activeMask >> i) & 1 ? QBrush(green) : QBrush(Qt::NoBrush));
        p.setPen(QPen((useMask >> i) & 1 ? green : outline, ring));
        p.drawEllipse(dot);
    }
    p.restore();
}
