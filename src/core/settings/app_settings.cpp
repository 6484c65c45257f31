#include "settings/app_settings.h"

#include "base/file_watch.h"
#include "settings/settings_file.h"

#include <QPointer>

AppSettings::AppSettings(QObject *parent) : QObject(parent) {}

AppSettings::~AppSettings() = default;

QCoro::Task<void> AppSettings::load() {
    if (_reading) {
        const PendingResult<bool> reading = *_reading;
        co_await reading.wait();
        co_return;
    }
    if (_stamp && FileStamp::of(SettingsFile::location()) == *_stamp)
        co_return;
    PendingResult<bool> reading;
    _reading = reading;
    const quint64 takes = _takes;
    const QPointer<AppSettings> self(this);
    FileStamp stamp;
    const QJsonObject members = co_await SettingsFile::load(&stamp);
    // Its waiters resume from the event loop, once the object holds what was read.
    reading.complete(true);
    if (!self)
        co_return;
    _reading.reset();
    // A write finished meanwhile holds the file as it wrote it: at least as new.
    if (takes == _takes)
        _take(members, stamp);
}

void AppSettings::watch() {
    if (_watch)
        return;
    _watch = std::make_unique<FileWatch>([] { return QStringList{SettingsFile::location()}; },
                                         FileWatch::Folders::WhileMissing);
    if (_stamp)
        _watch->note(SettingsFile::location(), *_stamp);
    connect(_watch.get(), &FileWatch::changed, this, [this] { load(); });
}

QJsonObject AppSettings::member(const QString &key) const {
    return _members.value(key).toObject();
}

QCoro::Task<Result<void>> AppSettings::set(QString key, QJsonValue value) {
    const QPointer<AppSettings> self(this);
    FileStamp written;
    QJsonObject now;
    Result<void> saved = co_await SettingsFile::set(key, value, &written, &now);
    if (!self || !saved)
        co_return saved;
    // Nothing to write leaves the file's stamp unknown: the next load reads it.
    _take(now, written.exists ? std::optional<FileStamp>(written) : std::nullopt);
    co_return Result<void>::done();
}

QCoro::Task<Result<void>> AppSettings::setWindow(WindowSettings window) {
    co_return co_await set(WindowSettings::key(), window.toJson());
}

void AppSettings::_take(const QJsonObject &members, const std::optional<FileStamp> &stamp) {
    ++_takes;
    if (stamp) {
        _stamp = stamp;
        if (_watch)
            _watch->note(SettingsFile::location(), *stamp);
    }
    const bool first = !_loaded;
    if (!first && members == _members)
        return;
    _loaded = true;
    _members = members;
    _alerts = AlertSettings::fromJson(member(AlertSettings::key()));
    _tray = TraySettings::fromJson(_members.value(TraySettings::key()));
    _window = WindowSettings::fromJson(member(WindowSettings::key()));
    _api = ApiSettings::fromJson(_members.value(ApiSettings::key()));
    _energy = EnergySettings::fromJson(_members.value(EnergySettings::key()));
    _relay = RelayServerSettings::fromJson(_members.value(RelayServerSettings::key()));
    emit changed();
}
