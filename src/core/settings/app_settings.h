#pragma once

#include "base/file_stamp.h"
#include "base/pending_result.h"
#include "base/result.h"
#include "settings/alert_settings.h"
#include "settings/api_settings.h"
#include "settings/energy_settings.h"
#include "settings/relay_server_settings.h"
#include "settings/tray_settings.h"
#include "settings/window_settings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class FileWatch;

// The application's settings, settings.json beside the registry (SettingsFile), as the
// one object every feature reads them from: the alerts' default limits and times,
// staying in the tray and starting with the session, the window's place, the
// show-control interface, the energy record's price and keeping, the relay server, and
// through get() the update check's feed and record.
//
// The file is read once when the program starts (load()), and read again only once it
// is no longer the file last read or written here: another program, an import or a
// hand edit changed it, which watch() sees. A write sets one member on the file as it
// is then, under its lock, and the object takes the file as written: what other
// programs wrote meanwhile and the members this version does not know come through
// whole. changed() tells of every change to what the object holds, read or written.
//
// A program that only looks (qx7dctl) makes one, loads it once and reads it.
class AppSettings : public QObject {
    Q_OBJECT
public:
    explicit AppSettings(QObject *parent = nullptr);
    ~AppSettings() override;

    // Reads the file unless what the object holds is the file as it is now; a load that
    // comes while a read is under way waits for that read instead of reading again.
    QCoro::Task<void> load();
    // From now on loads again whenever the file changes.
    void watch();
    // Whether the object holds the file: a load or a write has finished.
    bool isLoaded() const { return _loaded; }

    // The file's members as last read or written (none for a file that is not settings).
    const QJsonObject &members() const { return _members; }
    // The member key when it is an object; an empty one otherwise.
    QJsonObject member(const QString &key) const;

    const AlertSettings &alerts() const { return _alerts; }
    const TraySettings &tray() const { return _tray; }
    // None when the file holds no usable place.
    const std::optional<WindowSettings> &window() const { return _window; }
    const ApiSettings &api() const { return _api; }
    const EnergySettings &energy() const { return _energy; }
    // What the file names of the relay; the program hands it to RelaySettings::name().
    const RelayServerSettings &relay() const { return _relay; }
    // The member of a feature above these settings in the layers, whose type lives with
    // it (the update check's): a type with key() and fromJson(const QJsonValue &).
    template <typename Member> Member get() const {
        return Member::fromJson(_members.value(Member::key()));
    }

    // Sets the member key to value, or removes it when value is undefined. Fails, with the
    // reason in English, when it could not be written (nothing the object holds changes
    // then).
    QCoro::Task<Result<void>> set(QString key, QJsonValue value);
    QCoro::Task<Result<void>> setWindow(WindowSettings window);

signals:
    // What the object holds changed, or it holds the file for the first time.
    void changed();

private:
    // members as the file holds them; stamp, when known, the file they were read from or
    // written to.
    void _take(const QJsonObject &members, const std::optional<FileStamp> &stamp);

    QJsonObject _members;
    AlertSettings _alerts;
    TraySettings _tray;
    std::optional<WindowSettings> _window;
    ApiSettings _api;
    EnergySettings _energy;
    RelayServerSettings _relay;
    bool _loaded = false;
    // The file as last read or written; none before the first read, or when the file
    // was never stamped (a write that found nothing to change).
    std::optional<FileStamp> _stamp;
    // Counts what the object has taken: a read that another take overtook is dropped.
    quint64 _takes = 0;
    // The read under way, which a second load waits for.
    std::optional<PendingResult<bool>> _reading;
    std::unique_ptr<FileWatch> _watch;
};
