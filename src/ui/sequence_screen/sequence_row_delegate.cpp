/*
 * Paints the rows of a sequence list by hand, from the model's roles alone. The size hint gives
 * rows one fixed height, and painting takes half the gap off the top and the bottom, so
 * neighbouring cards stand apart without any spacing set on the list. The badge is laid out from
 * the left edge and the state word from the right; the title and the detail share what is left
 * between them and are elided to it.
 */
#include "sequence_screen/sequence_row_delegate.h"

#include "style/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHeight = 64;
constexpr int kGap = 6;
constexpr int kBadge = 28;
constexpr int kPad = 14;

} // namespace

// A row is 70 px high: the 64 px card with 3 px of gap above and below.
QSize SequenceRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return QSize(280, kHeight + kGap);
}

void SequenceRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const auto &r = Theme::roles();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect.adjusted(0, kGap / 2, 0, -kGap / 2);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box), 12, 12);
    QColor fill = r.surfaceContainerLow;
    if (option.state & QStyle::State_Selected)
        fill = Theme::over(fill, r.onSurface, Theme::pressLayer);
    else if (option.state & QStyle::State_MouseOver)
        fill = Theme::over(fill, r.onSurface, Theme::hoverLayer);
    p->fillPath(shape, fill);
    // The ring is drawn 1 px inside the card so that its 2 px pen is not cut off at the edge; the
    // radius shrinks by the same pixel.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        p->setPen(QPen(r.secondary, 2));
        p->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 11, 11);
    }

    // QRect::center() rounds down for an even height, hence the + 1. A card from y 3 to 66 has its
    // centre at 34, so the badge covers 21 to 48, with 18 px free on both sides.
    const QRect badge(box.left() + kPad, box.center().y() - kBadge / 2 + 1, kBadge, kBadge);
    p->setPen(Qt::NoPen);
    p->setBrush(r.primaryContainer);
    p->drawEllipse(badge);
    p->setPen(r.onPrimaryContainer);
    p->setFont(Theme::font(14, QFont::Bold));
    p->drawText(badge, Qt::AlignCenter, index.data(NumberRole).toString());

    const QString state = index.data(StateRole).toString();
    const QFontMetrics lineMetrics(Theme::entryLineFont()), titleMetrics(Theme::entryTitleFont());
    const int stateWidth = state.isEmpty() ? 0 : lineMetrics.horizontalAdvance(state);
    const int right = box.right() - kPad;
    if (!state.isEmpty()) {
        p->setFont(Theme::entryLineFont());
        p->setPen(index.data(StateColorRole).value<QColor>());
        p->drawText(QRect(right - stateWidth, box.top(), stateWidth, box.height()),
                    Qt::AlignVCenter | Qt::AlignRight, state);
    }

    const int left = badge.right() + 1 + kPad;
    // In a row 280 px wide with a 60 px state word: 265 - 74 - 56 = 135 px for the texts. A very
    // narrow row gives 0, not a negative width.
    const int width = qMax(0, right - (stateWidth ? stateWidth + kPad : 0) - left);
    const int textHeight = titleMetrics.height() + 2 + lineMetrics.height();
    int y = box.top() + (box.height() - textHeight) / 2;
    p->setFont(Theme::entryTitleFont());
    p->setPen(r.onSurface);
    // Drawing at a point takes the baseline, so the ascent is added to the top of the line.
    p->drawText(
        left, y + titleMetrics.ascent(),
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += titleMetrics.height() + 2;
    p->setFont(Theme::entryLineFont());
    p->setPen(r.onSurfaceVariant);
    p->drawText(left, y + lineMetrics.ascent(),
                lineMetrics.elidedText(index.data(DetailRole).toString(), Qt::ElideRight, width));
    p->restore();
}

QString SequenceRowDelegate::listStyleSheet() {
    return QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }");
}
