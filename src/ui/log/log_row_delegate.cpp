#include "log/log_row_delegate.h"

#include "log/log_model.h"
#include "style/theme.h"

#include <QPainter>

namespace {

constexpr int kPadX = 4;
constexpr int kPadY = 10;
constexpr int kGap = 2;

} // namespace

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    const QFontMetrics when(Theme::entryTitleFont());
    const QFontMetrics what(Theme::entryLineFont());
    return QSize(280, kPadY + when.height() + kGap + what.height() + kPadY + 1);
}

void LogRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const {
    const auto &r = Theme::roles();
    p->save();
    const QRect box = option.rect;
    if (option.state & QStyle::State_Selected)
        p->fillRect(box, r.secondaryContainer);
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(box, Theme::over(r.surface, r.onSurface, Theme::hoverLayer));
    p->setPen(r.outlineVariant);
    p->drawLine(box.bottomLeft(), box.bottomRight());
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        p->setPen(QPen(r.secondary, 2));
        p->drawRect(QRectF(box).adjusted(1, 1, -1, -2));
    }

    const QFontMetrics when(Theme::entryTitleFont());
    const QFontMetrics what(Theme::entryLineFont());
    const int left = box.left() + kPadX;
    const int width = std::max(0, box.width() - 2 * kPadX);
    int y = box.top() + kPadY;
    p->setFont(Theme::entryTitleFont());
    p->setPen(r.onSurface);
    p->drawText(left, y + when.ascent(),
                when.elidedText(index.data(LogModel::WhenRole).toString(), Qt::ElideRight, width));
    y += when.height() + kGap;
    p->setFont(Theme::entryLineFont());
    p->setPen(index.data(LogModel::FailedRole).toBool() ? r.error : r.onSurfaceVariant);
    p->drawText(left, y + what.ascent(),
                what.elidedText(index.data(LogModel::WhatRole).toString(), Qt::ElideRight, width));
    p->restore();
}
