#include "log/log_index.h"

#include <algorithm>

void LogIndex::clear() {
    _times.clear();
    _days.clear();
    _order.clear();
    _newestOf.clear();
    _dayNewest.clear();
}

bool LogIndex::_newer(qsizetype a, qsizetype b) const {
    const qint64 ta = _times.at(a);
    const qint64 tb = _times.at(b);
    return ta != tb ? ta > tb : a > b;
}

void LogIndex::add(const Operation &op) {
    const qsizetype at = _times.size();
    _times.append(op.order.time.toMSecsSinceEpoch());
    const QDate day = op.order.time.toLocalTime().date();
    _days.append(day);
    const auto newest = _newestOf.find(op.order.address);
    if (newest == _newestOf.end())
        _newestOf.insert(op.order.address, at);
    else if (_newer(at, *newest))
        *newest = at;
    const auto dayNewest = _dayNewest.find(day);
    if (dayNewest == _dayNewest.end())
        _dayNewest.insert(day, at);
    else if (_newer(at, *dayNewest))
        *dayNewest = at;
}

void LogIndex::sortNew() {
    const qsizetype sorted = _order.size();
    if (sorted == _times.size())
        return;
    QList<qsizetype> fresh;
    fresh.reserve(_times.size() - sorted);
    // The log is mostly in time order already: newest first is then its reverse.
    for (qsizetype at = _times.size() - 1; at >= sorted; --at)
        fresh.append(at);
    const auto newer = [this](qsizetype a, qsizetype b) { return _newer(a, b); };
    if (!std::is_sorted(fresh.begin(), fresh.end(), newer))
        std::sort(fresh.begin(), fresh.end(), newer);
    QList<qsizetype> merged;
    merged.reserve(_times.size());
    std::merge(fresh.begin(), fresh.end(), _order.begin(), _order.end(), std::back_inserter(merged),
               newer);
    _order = std::move(merged);
}

QList<QDate> LogIndex::days() const {
    QList<QPair<qsizetype, QDate>> byNewest;
    for (auto it = _dayNewest.cbegin(); it != _dayNewest.cend(); ++it)
        byNewest.append({it.value(), it.key()});
    std::sort(byNewest.begin(), byNewest.end(),
              [this](const auto &a, const auto &b) { return _newer(a.first, b.first); });
    QList<QDate> days;
    for (const auto &entry : std::as_const(byNewest))
        days.append(entry.second);
    return days;
}

QList<QPair<QString, qsizetype>> LogIndex::addresses() const {
    QList<QPair<QString, qsizetype>> addresses;
    for (auto it = _newestOf.cbegin(); it != _newestOf.cend(); ++it)
        addresses.append({it.key(), it.value()});
    std::sort(addresses.begin(), addresses.end(),
              [this](const auto &a, const auto &b) { return _newer(a.second, b.second); });
    return addresses;
}
