#pragma once

#include "oplog/operation_log.h"

#include <QAbstractListModel>
#include <QList>
#include <functional>

// The rows of the log screen's list: the operations shown, as positions in the log,
// newest first. A row's text is made when the view asks for it, so a log of a hundred
// thousand orders costs no more to show than the rows on screen.
class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        WhenRole = Qt::UserRole + 1, // the first line: time and bridge
        WhatRole,                    // the second: the order, how it ended, where from
        FailedRole,                  // the order did not take (or got no answer)
    };

    // operations gives the log as it is now.
    explicit LogModel(std::function<const QList<Operation> &()> operations,
                      QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<qsizetype> &rows() const { return _rows; }
    // Shows these positions. New rows above the ones shown are inserted, keeping the
    // others where they are; anything else replaces every row. The rows at the positions
    // in changed are drawn again (an outcome arrived).
    void show(const QList<qsizetype> &rows, const QList<qsizetype> &changed = {});
    // Shows nothing, at once: the log is read afresh.
    void clear();

private:
    const Operation *_at(int row) const;

    std::function<const QList<Operation> &()> _operations;
    QList<qsizetype> _rows;
};
