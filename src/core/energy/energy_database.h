#pragma once

#include "energy/energy_rows.h"
#include "registry/bridge_ref.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <optional>

// energy.sqlite beside the registry: the energy of every bridge the program has polled,
// by minute, by hour and by local day, in SQLite with a write-ahead log, so that readers
// (qx7dctl, a second window) never hold up the one writer and never see half a write.
//
//   bridges(id, ip, name, title)         a bridge as the registry's neighbours name it
//                                        (address and name), and its title when last polled
//   minutes(bridge, minute, mj, ms)      minute: minutes since 1970 UTC
//   hours(bridge, hour, mj, ms)          hour: hours since 1970 UTC
//   days(bridge, day, mj, ms)            day: the local date, "YYYY-MM-DD"
//
// mj is the energy in millijoules, ms how many milliseconds of the period the record
// covers. Hours are kept by the UTC clock, so that the hour a local clock repeats when it
// goes back is two rows, not one doubled.
//
// Write mode opens (or makes) the file for the application; read mode only reads a file
// that is there.
class EnergyDatabase {
public:
    enum class Mode { Write, Read };

    // Why the last operation failed.
    enum class Fault {
        None,
        Missing,     // read mode: there is no file
        Damaged,     // not a database, or a damaged one
        Full,        // the disk (or the file system) is full
        Unwritable,  // the file or its folder cannot be written, or it is busy
        Unavailable, // Qt's SQLite driver is not there
    };

    // What one bridge adds to one minute, and to the local day the minute belongs to.
    struct Minute {
        double joules = 0;
        qint64 coveredUs = 0;
        QDate day;
    };
    // What one write holds: for each bridge, its minutes.
    struct Bridge {
        BridgeRef ref;
        QString title;
        QMap<qint64, Minute> minutes;
    };

    // The bridges the file names.
    struct Named {
        qint64 id = 0;
        BridgeRef ref;
        QString title;
    };

    static QString fileName() { return QStringLiteral("energy.sqlite"); }
    static QString location();

    EnergyDatabase(QString path, Mode mode);
    ~EnergyDatabase();
    EnergyDatabase(const EnergyDatabase &) = delete;
    EnergyDatabase &operator=(const EnergyDatabase &) = delete;

    const QString &path() const { return _path; }
    // Opens the file (write mode: makes it, and its tables); false with fault() set.
    bool open();
    bool isOpen() const { return _open; }
    void close();
    Fault fault() const { return _fault; }
    // The driver's words for the last failure, in English.
    const QString &faultText() const { return _faultText; }

    // Write mode: adds every bridge's minutes to its minutes, hours and days, in one
    // transaction; false, with nothing written, when it failed.
    bool write(const QList<Bridge> &bridges);
    // Write mode: takes the bridge's rows out, and the bridge.
    bool forget(const BridgeRef &bridge);
    // Write mode: drops the minutes before minutesFrom, and so on (none: keeps them).
    bool prune(std::optional<qint64> minutesFrom, std::optional<qint64> hoursFrom,
               std::optional<QDate> daysFrom);

    // The bridges named, by id.
    QList<Named> bridges();
    // The file's number for the bridge: by its address and name; failing that by its name
    // (it moved to another address); failing that at its address where one of the two
    // names is empty. None when it names none.
    std::optional<qint64> find(const BridgeRef &bridge);

    // Each bridge's (or one bridge's) rows by that kind of period, for the periods that
    // start from from and before to, in the zone.
    QList<EnergyRow> rows(EnergyBy by, const QDateTime &from, const QDateTime &to,
                          const QTimeZone &zone, std::optional<qint64> bridge = std::nullopt);

    // Keeps a damaged file aside as path.broken (then path.broken.1, ...), its write-ahead
    // log beside it; the path it now has, empty when it could not be moved.
    static QString keepAside(const QString &path);

private:
    bool _exec(const QString &sql);
    bool _failed(const class QSqlError &error);
    bool _loadBridges();
    std::optional<qint64> _idFor(const Bridge &bridge);

    QString _path;
    Mode _mode;
    QString _connection;
    bool _open = false;
    Fault _fault = Fault::None;
    QString _faultText;
    QList<Named> _bridges;
    bool _bridgesLoaded = false;
};
