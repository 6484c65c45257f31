#pragma once

#include "base/clock.h"
#include "energy/energy_database.h"
#include "energy/energy_meter.h"
#include "monitor/bridge_monitor.h"
#include "registry/bridge_ref.h"
#include "registry/saved_device.h"
#include "settings/energy_settings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

// How often the record expects polls and writes. Tests write when they choose.
struct EnergyRecordTimes {
    // The slowest cadence a saved bridge is polled at; readings further apart than three
    // of these are a gap.
    std::chrono::milliseconds pollEvery{2000};
    // One transaction this often, whatever the number of polls and bridges.
    std::chrono::milliseconds writeEvery{60000};
};

// The application's energy record: every reading of a saved bridge, from whichever poll
// made it, integrated (EnergyMeter) into the minutes of the bridge, which are added to
// energy.sqlite (EnergyDatabase) in one transaction a minute. The program that polls
// writes; only one does at a time (the application's single instance), and readers
// never hold it up.
//
// Nothing is lost or counted twice: a program ended without warning loses at most the
// minutes not yet written; minutes that meet rows already written (a clock set back, a
// restart within the minute) add to them. A file that is not a database, or is damaged,
// is kept aside as energy.sqlite.broken and a new one begun (keptAside(), once for each
// file); a write that fails (a full disk, a file that cannot be written) keeps the
// minutes for the next and says so once (troubleChanged()) until a write goes through.
class EnergyRecord : public QObject {
    Q_OBJECT
public:
    using Times = EnergyRecordTimes;

    enum class Trouble {
        None,
        Full,        // the disk is full
        Unwritable,  // the file or its folder cannot be written
        Unavailable, // the program lacks its SQLite driver
    };

    // Minutes kept for the next write while writes fail, per bridge: a day's worth.
    static constexpr qsizetype maxHeldMinutes = 24 * 60;

    explicit EnergyRecord(QString path = EnergyDatabase::location(), Times times = {},
                          QObject *parent = nullptr);
    // Writes what it holds.
    ~EnergyRecord() override;

    // Until open(): the file is opened when asked, or at the first write, instead of at
    // the next turn of the event loop (a start that has a window to paint first).
    void holdOpening() { _holdOpening = true; }
    // Opens the file if it is not open yet; what it finds there is told as at a write.
    void open();

    const QString &path() const { return _path; }
    const EnergySettings &settings() const { return _settings; }
    // The rows kept from the next write on; the price for whoever shows costs.
    void setSettings(const EnergySettings &settings);

    // A poll of the bridge: its status (none: none came) at that moment.
    void take(const BridgeRef &bridge, const QString &title, const EnergyReading &reading);
    // A poll of a saved bridge that ended now.
    void take(const SavedDevicePtr &device, const std::optional<DeviceStatus> &status);
    // Takes the status of every poll the monitor makes from now on (the list's, a
    // screen's, the alerts' watch), once per poll whoever wanted it; none: no longer.
    void readFrom(BridgeMonitor *monitor);

    // Writes the minutes held, in one transaction, now; false when it could not.
    bool write();
    // Takes the bridge's history out of the record (the person chose not to keep it).
    bool forget(const BridgeRef &bridge);

    Trouble trouble() const { return _trouble; }
    // The database, for the screens to read what has been written.
    EnergyDatabase &database() { return *_database; }
    // How many writes have gone through.
    qint64 writes() const { return _writes; }

    static QString troubleText(Trouble trouble);

signals:
    // A damaged file was kept aside at keptAs (empty: it could not be moved, and the
    // record is kept in memory meanwhile) and a new one begun.
    void keptAside(const QString &keptAs);
    void troubleChanged(EnergyRecord::Trouble trouble);
    // A write has gone through.
    void written();

private:
    struct Held {
        QString title;
        EnergyMeter meter;
        QMap<qint64, EnergyDatabase::Minute> minutes;
    };
    bool _open();
    bool _holdOpening = false;
    // The wall clock now, read again from the system at most once a second (a batch of
    // the home list reads it for every bridge); the moments between from the monotonic.
    QDateTime _wallNow();
    void _setTrouble(Trouble trouble);
    void _prune();

    QString _path;
    Times _times;
    EnergySettings _settings;
    std::unique_ptr<EnergyDatabase> _database;
    QHash<BridgeRef, Held> _held;
    QTimer _timer;
    Clock::Duration _lastWrite;
    std::optional<Clock::Duration> _lastPrune;
    Trouble _trouble = Trouble::None;
    QPointer<BridgeMonitor> _monitor;
    qint64 _writes = 0;
    struct WallReading {
        Clock::Duration at;
        qint64 utcMs;
        int offset;
    };
    std::optional<WallReading> _wall;
};
