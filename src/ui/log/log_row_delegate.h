#pragma once

#include <QStyledItemDelegate>

// Draws one operation of the log screen in two lines of a fixed height: when and which
// bridge, then the order and how it ended (in the error colour when it did not take).
// Every row has the same height, so the list lays out a log of any length at once.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
