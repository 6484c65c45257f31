#include "energy/energy_record.h"

#include <algorithm>

namespace {

constexpr std::chrono::hours kPruneEvery{1};

} // namespace

EnergyRecord::EnergyRecord(QString path, Times times, QObject *parent)
    : QObject(parent), _path(std::move(path)), _times(times),
      _database(std::make_unique<EnergyDatabase>(_path, EnergyDatabase::Mode::Write)),
      _lastWrite(Clock::now()) {
    _timer.setInterval(_times.writeEvery);
    connect(&_timer, &QTimer::timeout, this, [this] { write(); });
    _timer.start();
    // Opened once whoever made the record has heard of what it finds there.
    QTimer::singleShot(0, this, [this] {
        if (!_holdOpening)
            open();
    });
}

void EnergyRecord::open() {
    if (!_database->isOpen())
        _open();
}

EnergyRecord::~EnergyRecord() {
    write();
}

void EnergyRecord::setSettings(const EnergySettings &settings) {
    const bool keeps = settings.minuteDays != _settings.minuteDays ||
                       settings.hourDays != _settings.hourDays ||
                       settings.dayDays != _settings.dayDays;
    _settings = settings;
    if (keeps)
        _lastPrune.reset();
}

QString EnergyRecord::troubleText(Trouble trouble) {
    switch (trouble) {
    case Trouble::None:
        return {};
    case Trouble::Full:
        return QStringLiteral("디스크에 빈 자리가 없어 전력 사용량을 기록하지 못했습니다. 자리가 "
                              "나면 이어서 기록합니다.");
    case Trouble::Unwritable:
        return QStringLiteral("전력 사용량 기록(energy.sqlite)에 쓰지 못했습니다. 쓸 수 있게 "
                              "되면 이어서 기록합니다.");
    case Trouble::Unavailable:
        break;
    }
    return QStringLiteral("이 컴퓨터의 QX7D에 SQLite 드라이버가 없어 전력 사용량을 기록하지 "
                          "않습니다.");
}

void EnergyRecord::_setTrouble(Trouble trouble) {
    if (trouble == _trouble)
        return;
    _trouble = trouble;
    emit troubleChanged(trouble);
}

bool EnergyRecord::_open() {
    if (_database->open())
        return true;
    switch (_database->fault()) {
    case EnergyDatabase::Fault::Damaged: {
        _database->close();
        const QString kept = EnergyDatabase::keepAside(_path);
        emit keptAside(kept);
        if (!kept.isEmpty() && _database->open())
            return true;
        _setTrouble(Trouble::Unwritable);
        return false;
    }
    case EnergyDatabase::Fault::Full:
        _setTrouble(Trouble::Full);
        return false;
    case EnergyDatabase::Fault::Unavailable:
        _setTrouble(Trouble::Unavailable);
        return false;
    default:
        _setTrouble(Trouble::Unwritable);
        return false;
    }
}

void EnergyRecord::take(const BridgeRef &bridge, const QString &title,
                        const EnergyReading &reading) {
    auto it = _held.find(bridge);
    if (it == _held.end())
        it = _held.insert(bridge, Held{title, EnergyMeter(3 * _times.pollEvery), {}});
    Held &held = *it;
    held.title = title;
    for (const EnergyShare &share : held.meter.take(reading)) {
        EnergyDatabase::Minute &minute = held.minutes[share.minute];
        minute.joules += share.joules;
        minute.coveredUs += share.coveredUs;
        minute.day = share.day;
    }
    // Held while the writes fail: the oldest go first.
    while (held.minutes.size() > maxHeldMinutes)
        held.minutes.erase(held.minutes.begin());
    if (Clock::now() - _lastWrite >= _times.writeEvery)
        write();
}

void EnergyRecord::take(const SavedDevicePtr &device, const std::optional<DeviceStatus> &status) {
    if (!device)
        return;
    take(BridgeRef::of(*device), device->title(), {Clock::now(), _wallNow(), status});
}

void EnergyRecord::readFrom(BridgeMonitor *monitor) {
    if (_monitor)
        disconnect(_monitor, nullptr, this, nullptr);
    _monitor = monitor;
    if (_monitor)
        connect(_monitor, &BridgeMonitor::polled, this,
                [this](const SavedDevicePtr &device, const BridgeReading &reading) {
                    take(device, reading.status);
                });
}

QDateTime EnergyRecord::_wallNow() {
    const Clock::Duration now = Clock::now();
    if (!_wall || now < _wall->at || now - _wall->at >= std::chrono::seconds(1)) {
        const QDateTime wall = Clock::wallNow();
        _wall = WallReading{now, wall.toMSecsSinceEpoch(), wall.offsetFromUtc()};
    }
    const qint64 since =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - _wall->at).count();
    return QDateTime::fromMSecsSinceEpoch(_wall->utcMs + since, Qt::OffsetFromUTC, _wall->offset);
}

bool EnergyRecord::write() {
    _lastWrite = Clock::now();
    QList<EnergyDatabase::Bridge> batch;
    for (auto it = _held.cbegin(); it != _held.cend(); ++it) {
        if (!it->minutes.isEmpty())
            batch.append({it.key(), it->title, it->minutes});
    }
    if (batch.isEmpty())
        return true;
    if (!_database->isOpen() && !_open())
        return false;
    bool ok = _database->write(batch);
    if (!ok && _database->fault() == EnergyDatabase::Fault::Damaged) {
        // Damaged under way: the file goes aside, and the minutes go into a new one.
        _database->close();
        const QString kept = EnergyDatabase::keepAside(_path);
        emit keptAside(kept);
        ok = !kept.isEmpty() && _database->open() && _database->write(batch);
    }
    if (!ok) {
        switch (_database->fault()) {
        case EnergyDatabase::Fault::Full:
            _setTrouble(Trouble::Full);
            break;
        case EnergyDatabase::Fault::Unavailable:
            _setTrouble(Trouble::Unavailable);
            break;
        default:
            _setTrouble(Trouble::Unwritable);
            break;
        }
        return false;
    }
    for (Held &held : _held)
        held.minutes.clear();
    ++_writes;
    _setTrouble(Trouble::None);
    _prune();
    emit written();
    return true;
}

void EnergyRecord::_prune() {
    const Clock::Duration now = Clock::now();
    if (_lastPrune && now - *_lastPrune < kPruneEvery)
        return;
    _lastPrune = now;
    const QDateTime wall = Clock::wallNow();
    const qint64 minute = wall.toMSecsSinceEpoch() / 60'000;
    std::optional<qint64> minutesFrom, hoursFrom;
    std::optional<QDate> daysFrom;
    if (_settings.minuteDays)
        minutesFrom = minute - qint64(*_settings.minuteDays) * 24 * 60;
    if (_settings.hourDays)
        hoursFrom = minute / 60 - qint64(*_settings.hourDays) * 24;
    if (_settings.dayDays)
        daysFrom = wall.date().addDays(-*_settings.dayDays);
    if (minutesFrom || hoursFrom || daysFrom)
        _database->prune(minutesFrom, hoursFrom, daysFrom);
}

bool EnergyRecord::forget(const BridgeRef &bridge) {
    _held.remove(bridge);
    if (!_database->isOpen() && !_open())
        return false;
    return _database->forget(bridge);
}
