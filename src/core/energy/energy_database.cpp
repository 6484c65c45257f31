#include "energy/energy_database.h"

#include "registry/beside_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cmath>

namespace {

constexpr int kSchema = 1;

// SQLite's primary result codes among those a failure reports.
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    NotADatabase = 26,
};

QString nextConnection() {
    static std::atomic<int> count{0};
    return QStringLiteral("qx7d-energy-%1").arg(++count);
}

// Text as SQLite takes it: an empty name is "", never NULL.
QVariant text(const QString &value) {
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

qint64 millijoules(double joules) {
    return qint64(std::llround(joules * 1000.0));
}

qint64 milliseconds(qint64 us) {
    return (us + 500) / 1000;
}

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

const QString kUpsertMinute = QStringLiteral(
    "INSERT INTO minutes(bridge, minute, mj, ms) VALUES(?, ?, ?, ?) ON CONFLICT(bridge, minute) "
    "DO UPDATE SET mj = mj + excluded.mj, ms = ms + excluded.ms");
const QString kUpsertHour = QStringLiteral(
    "INSERT INTO hours(bridge, hour, mj, ms) VALUES(?, ?, ?, ?) ON CONFLICT(bridge, hour) "
    "DO UPDATE SET mj = mj + excluded.mj, ms = ms + excluded.ms");
const QString kUpsertDay = QStringLiteral(
    "INSERT INTO days(bridge, day, mj, ms) VALUES(?, ?, ?, ?) ON CONFLICT(bridge, day) "
    "DO UPDATE SET mj = mj + excluded.mj, ms = ms + excluded.ms");

} // namespace

QString EnergyDatabase::location() {
    return BesideRegistry::location(fileName());
}

EnergyDatabase::EnergyDatabase(QString path, Mode mode)
    : _path(std::move(path)), _mode(mode), _connection(nextConnection()) {}

EnergyDatabase::~EnergyDatabase() {
    close();
}

void EnergyDatabase::close() {
    if (QSqlDatabase::contains(_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_connection);
    }
    _open = false;
    _bridges.clear();
    _bridgesLoaded = false;
}

bool EnergyDatabase::_failed(const QSqlError &error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    _faultText = error.text();
    if (!ok && error.type() == QSqlError::ConnectionError &&
        !QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        _fault = Fault::Unavailable;
    else if (code == Corrupt || code == NotADatabase)
        _fault = Fault::Damaged;
    else if (code == Full)
        _fault = Fault::Full;
    else
        _fault = Fault::Unwritable;
    return false;
}

bool EnergyDatabase::_exec(const QString &sql) {
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    if (!query.exec(sql))
        return _failed(query.lastError());
    while (query.next()) {
    }
    return true;
}

bool EnergyDatabase::open() {
    close();
    _fault = Fault::None;
    _faultText.clear();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        _fault = Fault::Unavailable;
        _faultText = QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed");
        return false;
    }
    if (_mode == Mode::Read && !QFileInfo::exists(_path)) {
        _fault = Fault::Missing;
        _faultText = QStringLiteral("no such file");
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
        db.setDatabaseName(_path);
        // The writer never waits long: a minute not written now is written with the next.
        db.setConnectOptions(_mode == Mode::Read ? QStringLiteral("QSQLITE_OPEN_READONLY;"
                                                                  "QSQLITE_BUSY_TIMEOUT=5000")
                                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=250"));
        if (!db.open())
            return _failed(db.lastError());
    }
    _open = true;
    if (_mode == Mode::Write) {
        // A file that is damaged is read before anything is written to it, so that it is
        // kept aside as it was found.
        int version = 0;
        bool readable = _exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (readable) {
            QSqlQuery query(QSqlDatabase::database(_connection, false));
            readable = query.exec(QStringLiteral("PRAGMA user_version")) && query.next();
            if (readable)
                version = query.value(0).toInt();
            else
                _failed(query.lastError());
        }
        if (readable) {
            QSqlQuery query(QSqlDatabase::database(_connection, false));
            readable = query.exec(QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'bridges'"));
            if (!readable)
                _failed(query.lastError());
            else if (query.next() && query.value(0).toInt() > 0)
                readable = _loadBridges();
        }
        // A write is durable against the program's end, however sudden, once committed;
        // against the computer's, the file stays whole and loses at most the last writes.
        const bool made =
            readable && _exec(QStringLiteral("PRAGMA synchronous=NORMAL")) &&
            _exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bridges(id INTEGER PRIMARY KEY, "
                                 "ip TEXT NOT NULL, name TEXT NOT NULL, title TEXT NOT NULL)")) &&
            _exec(QStringLiteral("CREATE TABLE IF NOT EXISTS minutes(bridge INTEGER NOT NULL, "
                                 "minute INTEGER NOT NULL, mj INTEGER NOT NULL, ms INTEGER NOT "
                                 "NULL, PRIMARY KEY(bridge, minute)) WITHOUT ROWID")) &&
            _exec(QStringLiteral("CREATE TABLE IF NOT EXISTS hours(bridge INTEGER NOT NULL, "
                                 "hour INTEGER NOT NULL, mj INTEGER NOT NULL, ms INTEGER NOT "
                                 "NULL, PRIMARY KEY(bridge, hour)) WITHOUT ROWID")) &&
            _exec(QStringLiteral("CREATE TABLE IF NOT EXISTS days(bridge INTEGER NOT NULL, "
                                 "day TEXT NOT NULL, mj INTEGER NOT NULL, ms INTEGER NOT NULL, "
                                 "PRIMARY KEY(bridge, day)) WITHOUT ROWID")) &&
            (version != 0 || _exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchema)));
        if (!made) {
            const Fault fault = _fault;
            const QString text = _faultText;
            close();
            _fault = fault;
            _faultText = text;
            return false;
        }
    }
    if (!_loadBridges()) {
        const Fault fault = _fault;
        const QString text = _faultText;
        close();
        _fault = fault;
        _faultText = text;
        return false;
    }
    return true;
}

bool EnergyDatabase::_loadBridges() {
    _bridges.clear();
    _bridgesLoaded = false;
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    if (!query.exec(QStringLiteral("SELECT id, ip, name, title FROM bridges ORDER BY id"))) {
        // A file that the application has made but not yet written its tables to.
        if (_mode == Mode::Read &&
            query.lastError().text().contains(QLatin1String("no such table"))) {
            _bridgesLoaded = true;
            return true;
        }
        return _failed(query.lastError());
    }
    while (query.next())
        _bridges.append({query.value(0).toLongLong(),
                         {query.value(1).toString(), query.value(2).toString()},
                         query.value(3).toString()});
    _bridgesLoaded = true;
    return true;
}

QList<EnergyDatabase::Named> EnergyDatabase::bridges() {
    if (_open && !_bridgesLoaded)
        _loadBridges();
    return _bridges;
}

std::optional<qint64> EnergyDatabase::find(const BridgeRef &bridge) {
    const QList<Named> named = bridges();
    auto first = [&](auto test) -> std::optional<qint64> {
        for (const Named &n : named) {
            if (test(n.ref))
                return n.id;
        }
        return std::nullopt;
    };
    std::optional<qint64> id = first([&](const BridgeRef &r) { return r == bridge; });
    if (!id && !bridge.name.isEmpty())
        id = first([&](const BridgeRef &r) { return r.name == bridge.name; });
    if (!id)
        id = first([&](const BridgeRef &r) {
            return r.ip == bridge.ip && (r.name.isEmpty() || bridge.name.isEmpty());
        });
    return id;
}

std::optional<qint64> EnergyDatabase::_idFor(const Bridge &bridge) {
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    const std::optional<qint64> found = find(bridge.ref);
    if (found) {
        for (Named &n : _bridges) {
            if (n.id != *found)
                continue;
            // The bridge as it is now: moved, named, renamed.
            const BridgeRef now{bridge.ref.ip,
                                bridge.ref.name.isEmpty() ? n.ref.name : bridge.ref.name};
            if (n.ref == now && n.title == bridge.title)
                return found;
            QSqlQuery update(db);
            update.prepare(
                QStringLiteral("UPDATE bridges SET ip = ?, name = ?, title = ? WHERE id = ?"));
            update.addBindValue(text(now.ip));
            update.addBindValue(text(now.name));
            update.addBindValue(text(bridge.title));
            update.addBindValue(*found);
            if (!update.exec()) {
                _failed(update.lastError());
                return std::nullopt;
            }
            n.ref = now;
            n.title = bridge.title;
            return found;
        }
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO bridges(ip, name, title) VALUES(?, ?, ?)"));
    insert.addBindValue(text(bridge.ref.ip));
    insert.addBindValue(text(bridge.ref.name));
    insert.addBindValue(text(bridge.title));
    if (!insert.exec()) {
        _failed(insert.lastError());
        return std::nullopt;
    }
    const qint64 id = insert.lastInsertId().toLongLong();
    _bridges.append({id, bridge.ref, bridge.title});
    return id;
}

bool EnergyDatabase::write(const QList<Bridge> &bridges) {
    if (!_open || _mode != Mode::Write) {
        _fault = _open ? Fault::Unwritable : _fault;
        return false;
    }
    if (!_exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    bool ok = true;
    {
        QSqlQuery minutes(db), hours(db), days(db);
        ok = minutes.prepare(kUpsertMinute) && hours.prepare(kUpsertHour) &&
             days.prepare(kUpsertDay);
        if (!ok)
            _failed(minutes.lastError().isValid() ? minutes.lastError()
                    : hours.lastError().isValid() ? hours.lastError()
                                                  : days.lastError());
        auto upsert = [this](QSqlQuery &query, qint64 id, const QVariant &key, double joules,
                             qint64 coveredUs) {
            query.bindValue(0, id);
            query.bindValue(1, key);
            query.bindValue(2, millijoules(joules));
            query.bindValue(3, milliseconds(coveredUs));
            return query.exec() || _failed(query.lastError());
        };
        for (const Bridge &bridge : bridges) {
            if (!ok)
                break;
            const std::optional<qint64> id = _idFor(bridge);
            if (!id) {
                ok = false;
                break;
            }
            QMap<qint64, Minute> byHour;
            QMap<QDate, Minute> byDay;
            for (auto it = bridge.minutes.cbegin(); ok && it != bridge.minutes.cend(); ++it) {
                ok = upsert(minutes, *id, it.key(), it->joules, it->coveredUs);
                Minute &hour = byHour[floorDiv(it.key(), 60)];
                hour.joules += it->joules;
                hour.coveredUs += it->coveredUs;
                Minute &day = byDay[it->day];
                day.joules += it->joules;
                day.coveredUs += it->coveredUs;
            }
            for (auto it = byHour.cbegin(); ok && it != byHour.cend(); ++it)
                ok = upsert(hours, *id, it.key(), it->joules, it->coveredUs);
            for (auto it = byDay.cbegin(); ok && it != byDay.cend(); ++it)
                ok = upsert(days, *id, it.key().toString(Qt::ISODate), it->joules, it->coveredUs);
        }
    }
    if (ok && _exec(QStringLiteral("COMMIT")))
        return true;
    const Fault fault = _fault;
    const QString text = _faultText;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    // The bridges added in the transaction are gone with it.
    _loadBridges();
    _fault = fault;
    _faultText = text;
    return false;
}

bool EnergyDatabase::forget(const BridgeRef &bridge) {
    if (!_open || _mode != Mode::Write)
        return false;
    const std::optional<qint64> id = find(bridge);
    if (!id)
        return true;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    if (!_exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = true;
    for (const QString &table :
         {QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("days")}) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE bridge = ?").arg(table));
        query.addBindValue(*id);
        if (ok && !query.exec())
            ok = _failed(query.lastError());
    }
    QSqlQuery named(db);
    named.prepare(QStringLiteral("DELETE FROM bridges WHERE id = ?"));
    named.addBindValue(*id);
    if (ok && !named.exec())
        ok = _failed(named.lastError());
    if (ok && _exec(QStringLiteral("COMMIT"))) {
        _bridges.removeIf([&](const Named &n) { return n.id == *id; });
        return true;
    }
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    _loadBridges();
    return false;
}

bool EnergyDatabase::prune(std::optional<qint64> minutesFrom, std::optional<qint64> hoursFrom,
                           std::optional<QDate> daysFrom) {
    if (!_open || _mode != Mode::Write)
        return false;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    if (!_exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    bool ok = true;
    // Bridge by bridge, so that each delete is a range of the table's key.
    for (const Named &n : bridges()) {
        auto drop = [&](const QString &table, const QString &column, const QVariant &from) {
            QSqlQuery query(db);
            query.prepare(
                QStringLiteral("DELETE FROM %1 WHERE bridge = ? AND %2 < ?").arg(table, column));
            query.addBindValue(n.id);
            query.addBindValue(from);
            return query.exec() || _failed(query.lastError());
        };
        if (ok && minutesFrom)
            ok = drop(QStringLiteral("minutes"), QStringLiteral("minute"), *minutesFrom);
        if (ok && hoursFrom)
            ok = drop(QStringLiteral("hours"), QStringLiteral("hour"), *hoursFrom);
        if (ok && daysFrom)
            ok = drop(QStringLiteral("days"), QStringLiteral("day"),
                      daysFrom->toString(Qt::ISODate));
    }
    if (ok && _exec(QStringLiteral("COMMIT")))
        return true;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

QList<EnergyRow> EnergyDatabase::rows(EnergyBy by, const QDateTime &from, const QDateTime &to,
                                      const QTimeZone &zone, std::optional<qint64> bridge) {
    QList<EnergyRow> rows;
    if (!_open)
        return rows;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    // One bridge after another, all in one read: a write committed meanwhile is seen by
    // none of them or, in the next read, by all.
    if (!_exec(QStringLiteral("BEGIN")))
        return rows;
    struct End {
        QSqlDatabase db;
        ~End() { QSqlQuery(db).exec(QStringLiteral("COMMIT")); }
    } end{db};
    QList<qint64> ids;
    if (bridge) {
        ids.append(*bridge);
    } else {
        // The bridges as they are in this read.
        _loadBridges();
        for (const Named &n : std::as_const(_bridges))
            ids.append(n.id);
    }
    QSqlQuery query(db);
    QVariant low, high;
    const QDateTime start = energyPeriodStart(by, from, zone);
    switch (by) {
    case EnergyBy::Minute:
        query.prepare(QStringLiteral("SELECT minute, mj, ms FROM minutes WHERE bridge = ? AND "
                                     "minute >= ? AND minute < ? ORDER BY minute"));
        low = floorDiv(start.toMSecsSinceEpoch(), 60'000);
        high = floorDiv(to.toMSecsSinceEpoch() + 59'999, 60'000);
        break;
    case EnergyBy::Hour:
        query.prepare(QStringLiteral("SELECT hour, mj, ms FROM hours WHERE bridge = ? AND "
                                     "hour >= ? AND hour < ? ORDER BY hour"));
        low = floorDiv(start.toMSecsSinceEpoch(), 3'600'000);
        high = floorDiv(to.toMSecsSinceEpoch() + 3'599'999, 3'600'000);
        break;
    case EnergyBy::Day:
        query.prepare(QStringLiteral("SELECT day, mj, ms FROM days WHERE bridge = ? AND "
                                     "day >= ? AND day < ? ORDER BY day"));
        low = start.toTimeZone(zone).date().toString(Qt::ISODate);
        high = energyPeriodStart(EnergyBy::Day, to.addMSecs(-1), zone)
                   .date()
                   .addDays(1)
                   .toString(Qt::ISODate);
        break;
    case EnergyBy::Month:
        query.prepare(QStringLiteral("SELECT substr(day, 1, 7) AS month, sum(mj), sum(ms) FROM "
                                     "days WHERE bridge = ? AND day >= ? AND day < ? GROUP BY "
                                     "month ORDER BY month"));
        low = start.toTimeZone(zone).date().toString(Qt::ISODate);
        high = energyPeriodStart(EnergyBy::Month, to.addMSecs(-1), zone)
                   .date()
                   .addMonths(1)
                   .toString(Qt::ISODate);
        break;
    }
    for (const qint64 id : std::as_const(ids)) {
        query.bindValue(0, id);
        query.bindValue(1, low);
        query.bindValue(2, high);
        if (!query.exec()) {
            _failed(query.lastError());
            return {};
        }
        while (query.next()) {
            EnergyRow row;
            row.bridge = id;
            switch (by) {
            case EnergyBy::Minute:
                row.start =
                    QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong() * 60'000, zone);
                break;
            case EnergyBy::Hour:
                row.start =
                    QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong() * 3'600'000, zone);
                break;
            case EnergyBy::Day:
                row.start =
                    QDate::fromString(query.value(0).toString(), Qt::ISODate).startOfDay(zone);
                break;
            case EnergyBy::Month:
                row.start = QDate::fromString(query.value(0).toString() + QStringLiteral("-01"),
                                              Qt::ISODate)
                                .startOfDay(zone);
                break;
            }
            if (!row.start.isValid())
                continue;
            row.end = energyPeriodEnd(by, row.start, zone);
            row.kwh = double(query.value(1).toLongLong()) / 3.6e9;
            row.coveredMs = query.value(2).toLongLong();
            rows.append(row);
        }
    }
    return rows;
}

QString EnergyDatabase::keepAside(const QString &path) {
    QString kept = path + QStringLiteral(".broken");
    for (int n = 1; QFileInfo::exists(kept); ++n)
        kept = path + QStringLiteral(".broken.") + QString::number(n);
    if (!QFile::rename(path, kept)) {
        if (!QFileInfo::exists(path))
            return {};
        if (!QFile::copy(path, kept) || !QFile::remove(path))
            return {};
    }
    // Its log goes with it, where SQLite looks for it beside the kept file; the index of
    // the log is made again from the log.
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && !QFile::rename(wal, kept + QStringLiteral("-wal")))
        QFile::remove(wal);
    QFile::remove(path + QStringLiteral("-shm"));
    return kept;
}
