#include "log/log_model.h"

#include "oplog/operation_text.h"
#include "style/shown_text.h"

#include <algorithm>

LogModel::LogModel(std::function<const QList<Operation> &()> operations, QObject *parent)
    : QAbstractListModel(parent), _operations(std::move(operations)) {}

int LogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

const Operation *LogModel::_at(int row) const {
    if (row < 0 || row >= _rows.size())
        return nullptr;
    const QList<Operation> &operations = _operations();
    const qsizetype at = _rows.at(row);
    return at < operations.size() ? &operations.at(at) : nullptr;
}

QVariant LogModel::data(const QModelIndex &index, int role) const {
    const Operation *op = _at(index.row());
    if (!op)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownText(OperationText::line(*op), 1000);
    case WhenRole:
        return shownText(OperationText::when(*op));
    case WhatRole:
        return OperationText::what(*op);
    case FailedRole:
        return op->outcome && op->outcome->kind != OperationOutcome::Kind::Confirmed;
    default:
        break;
    }
    return {};
}

void LogModel::show(const QList<qsizetype> &rows, const QList<qsizetype> &changed) {
    const qsizetype added = rows.size() - _rows.size();
    const bool above = !_rows.isEmpty() && added > 0 &&
                       std::equal(_rows.cbegin(), _rows.cend(), rows.cbegin() + added);
    if (above) {
        beginInsertRows({}, 0, int(added - 1));
        _rows = rows;
        endInsertRows();
    } else if (rows != _rows) {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    for (const qsizetype at : changed) {
        const qsizetype row = _rows.indexOf(at);
        if (row >= 0)
            emit dataChanged(index(int(row)), index(int(row)));
    }
}

void LogModel::clear() {
    if (_rows.isEmpty())
        return;
    beginResetModel();
    _rows.clear();
    endResetModel();
}
