#pragma once

#include <QStyledItemDelegate>

// Draws a row of the sequence lists: the bridge's place in the order in a badge, its
// title over a line of detail, and a state word in its colour at the right. The rows
// hold their texts in the roles below; what a screen reader reads is the row's
// Qt::AccessibleTextRole.
class SequenceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        DetailRole = Qt::UserRole + 1, // the line under the title
        StateRole,                     // the word at the right
        StateColorRole,                // its colour
        NumberRole,                    // the place in the order, from 1
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The style sheet the lists take: no frame, no item decoration of their own.
    static QString listStyleSheet();
};
