#include "alerts/alert_monitor.h"

#include "alerts/alert_record.h"
#include "base/file_watch.h"
#include "oplog/log_writer.h"
#include "oplog/operation_codec.h"
#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "sequence/sequence_run.h"

#include <QPointer>

namespace {

// Orders whose outcome never came (a program killed meanwhile) are let go of past this.
constexpr qsizetype kMaxOrders = 1000;

// The wall time of a moment on the monotonic clock, now being now.
QDateTime wallAt(Clock::Duration at, Clock::Duration now) {
    const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(now - at);
    return Clock::wallNow().addMSecs(-ago.count());
}

std::optional<Alert::Kind> kindOf(ScheduleRecord::Result result) {
    switch (result) {
    case ScheduleRecord::Result::Failed:
        return Alert::Kind::ScheduleFailed;
    case ScheduleRecord::Result::Late:
        return Alert::Kind::ScheduleLate;
    case ScheduleRecord::Result::Missed:
        return Alert::Kind::ScheduleMissed;
    case ScheduleRecord::Result::Unknown:
        return Alert::Kind::ScheduleUnknown;
    default:
        break;
    }
    return std::nullopt;
}

// The same alert still in force: told once, however often it happens again meanwhile.
bool sameAs(const Alert &a, const Alert &b) {
    return a.kind == b.kind && a.entry == b.entry;
}

} // namespace

AlertMonitor::AlertMonitor(std::shared_ptr<DeviceStore> store, std::shared_ptr<LogWriter> log,
                           LimitsOf limitsOf, QObject *parent)
    : QObject(parent), _store(std::move(store)), _log(std::move(log)),
      _limitsOf(std::move(limitsOf)), _tail(LogFiles(_log->log())) {
    connect(_store.get(), &DeviceStore::changed, this, &AlertMonitor::_forgetRemoved);
    const QString path = _log->log().path();
    _watch = std::make_unique<FileWatch>([path] { return QStringList{path}; },
                                         FileWatch::Folders::WhileMissing);
    connect(_watch.get(), &FileWatch::changed, this, [this] { _readLog(); });
}

AlertMonitor::~AlertMonitor() = default;

void AlertMonitor::take(const SavedDevicePtr &device, const BridgeReading &reading) {
    _take(device, reading.status, reading.answered);
}

void AlertMonitor::take(const SavedDevicePtr &device, const DeviceReading &reading) {
    _take(device, reading.status, reading.answered);
}

void AlertMonitor::_take(const SavedDevicePtr &device, const std::optional<DeviceStatus> &status,
                         bool answered) {
    if (!device || !_store->devices().contains(device))
        return;
    Bridge &bridge = _bridges[device];
    const Clock::Duration now = Clock::now();
    const AlertLimits limits = _limitsOf ? _limitsOf(device, _settings.limits) : _settings.limits;
    const auto indexOf = [&bridge](Alert::Kind kind) {
        for (qsizetype i = 0; i < bridge.alerts.size(); ++i) {
            if (bridge.alerts.at(i).kind == kind)
                return i;
        }
        return qsizetype(-1);
    };
    QList<Told> told;
    bool moved = false;
    for (const LimitWatch::Change &change : bridge.limits.take(status, now, limits, pollGap)) {
        const qsizetype at = indexOf(change.kind);
        switch (change.what) {
        case LimitWatch::Change::What::Raised: {
            Alert alert;
            alert.kind = change.kind;
            alert.reading = change.reading;
            alert.limit = change.limit;
            alert.since = wallAt(change.since, now);
            _raise(alert, device, told);
            break;
        }
        case LimitWatch::Change::What::Cleared:
            if (at >= 0)
                _clear(device, at, change.why, told);
            break;
        case LimitWatch::Change::What::LimitMoved:
            if (at >= 0) {
                bridge.alerts[at].limit = change.limit;
                moved = true;
            }
            break;
        }
    }
    const std::chrono::seconds limit = _settings.unanswered;
    if (const auto change = bridge.answers.take(answered, now, limit, pollGap)) {
        if (change->raised) {
            Alert alert;
            alert.kind = Alert::Kind::Unanswered;
            alert.since = wallAt(change->since, now);
            _raise(alert, device, told);
        } else if (const qsizetype at = indexOf(Alert::Kind::Unanswered); at >= 0) {
            _clear(device, at, Alert::Why::Answered, told);
        }
    }
    const std::optional<int> dropouts = _settings.unsteadyDropouts;
    if (const auto change = bridge.steadiness.take(status.has_value(), now, dropouts, pollGap)) {
        if (change->raised) {
            Alert alert;
            alert.kind = Alert::Kind::Unsteady;
            alert.reading = change->dropouts;
            alert.limit = dropouts;
            alert.since = wallAt(change->since, now);
            _raise(alert, device, told);
        } else if (const qsizetype at = indexOf(Alert::Kind::Unsteady); at >= 0) {
            _clear(device, at, change->why, told);
        }
    }
    if (moved && told.isEmpty())
        emit changed(device);
    _tell(told);
}

QList<Alert> &AlertMonitor::_alertsOf(const SavedDevicePtr &device) {
    return device ? _bridges[device].alerts : _sequenceAlerts;
}

void AlertMonitor::_raise(Alert alert, const SavedDevicePtr &device, QList<Told> &told) {
    alert.occurrence = OperationLog::newId();
    alert.raised = Clock::wallNow();
    if (device)
        alert.resolve(*device);
    _alertsOf(device).append(alert);
    _log->write(AlertRecord::raisedNow(alert).line());
    told.append({true, alert, device});
}

void AlertMonitor::_clear(const SavedDevicePtr &device, qsizetype index, Alert::Why why,
                          QList<Told> &told) {
    const Alert alert = _alertsOf(device).takeAt(index);
    _log->write(AlertRecord::clearedNow(alert, why).line());
    told.append({false, alert, device});
}

void AlertMonitor::_clearWhere(const SavedDevicePtr &device,
                               const std::function<bool(const Alert &)> &which, Alert::Why why,
                               QList<Told> &told) {
    const QList<Alert> &alerts = _alertsOf(device);
    for (qsizetype i = alerts.size() - 1; i >= 0; --i) {
        if (which(alerts.at(i)))
            _clear(device, i, why, told);
    }
}

void AlertMonitor::_tell(const QList<Told> &told) {
    // Listeners may change the registry or delete this monitor: everything is up to
    // date before the first of them runs.
    QPointer<AlertMonitor> self(this);
    QList<SavedDevicePtr> devices;
    for (const Told &t : told) {
        if (!self)
            return;
        if (t.raised)
            emit raised(t.alert, t.device);
        else
            emit cleared(t.alert, t.device);
        if (!devices.contains(t.device))
            devices.append(t.device);
    }
    for (const SavedDevicePtr &device : devices) {
        if (!self)
            return;
        emit changed(device);
    }
}

void AlertMonitor::_forgetRemoved() {
    const QList<SavedDevicePtr> &saved = _store->devices();
    QList<SavedDevicePtr> gone;
    for (const auto &[device, bridge] : _bridges) {
        if (!saved.contains(device))
            gone.append(device);
    }
    QList<Told> told;
    for (const SavedDevicePtr &device : gone) {
        _clearWhere(
            device, [](const Alert &) { return true; }, Alert::Why::Removed, told);
        _bridges.erase(device);
    }
    _tell(told);
}

void AlertMonitor::_confirmed(const SavedDevicePtr &device, const QDateTime &at,
                              QList<Told> &told) {
    if (!device || !_bridges.contains(device))
        return;
    _clearWhere(
        device, [&at](const Alert &a) { return a.isEvent() && a.since < at; },
        Alert::Why::Confirmed, told);
}

void AlertMonitor::follow(SequenceRun *run) {
    connect(run, &SequenceRun::stepChanged, this, [this, run](int index) { _onStep(run, index); });
}

void AlertMonitor::_onStep(SequenceRun *run, int index) {
    const SequenceRun::Step &step = run->steps().at(index);
    const SavedDevicePtr device = step.device;
    if (!device || !_store->devices().contains(device))
        return;
    QList<Told> told;
    switch (step.state) {
    case SequenceRun::StepState::NotConfirmed: {
        Alert alert;
        alert.kind = Alert::Kind::StepFailed;
        alert.since = Clock::wallNow();
        alert.action =
            run->switchesOn() ? QStringLiteral("sequence-on") : QStringLiteral("sequence-off");
        bool inForce = false;
        for (const Alert &a : _alertsOf(device))
            inForce = inForce || sameAs(a, alert);
        if (!inForce)
            _raise(alert, device, told);
        break;
    }
    case SequenceRun::StepState::Confirmed:
    case SequenceRun::StepState::AlreadySo:
        _confirmed(device, Clock::wallNow(), told);
        break;
    default:
        break;
    }
    _tell(told);
}

QList<Alert> AlertMonitor::alerts(const SavedDevicePtr &device) const {
    const auto found = _bridges.find(device);
    return found == _bridges.end() ? QList<Alert>() : found->second.alerts;
}

QList<Alert> AlertMonitor::alerts() const {
    QList<Alert> all;
    for (const SavedDevicePtr &device : _store->devices())
        all += alerts(device);
    return all + _sequenceAlerts;
}

std::optional<QDateTime> AlertMonitor::unansweredSince(const SavedDevicePtr &device) const {
    for (const Alert &alert : alerts(device)) {
        if (alert.kind == Alert::Kind::Unanswered)
            return alert.since;
    }
    return std::nullopt;
}

bool AlertMonitor::dismiss(const QString &occurrence) {
    const auto which = [&occurrence](const Alert &a) {
        return a.isEvent() && a.occurrence == occurrence;
    };
    QList<Told> told;
    for (auto &[device, bridge] : _bridges)
        _clearWhere(device, which, Alert::Why::Dismissed, told);
    _clearWhere(nullptr, which, Alert::Why::Dismissed, told);
    _tell(told);
    return !told.isEmpty();
}

QCoro::Task<void> AlertMonitor::_readLog() {
    if (_reading) {
        _readAgain = true;
        co_return;
    }
    QPointer<AlertMonitor> self(this);
    _reading = true;
    do {
        _readAgain = false;
        const QList<QByteArray> lines = _tail.take();
        for (const QByteArray &line : lines) {
            if (std::optional<ScheduleRecord> record = ScheduleRecord::parse(line)) {
                co_await _takeSchedule(*record);
                if (!self)
                    co_return;
                continue;
            }
            QList<Told> told;
            _takeOrderLine(line, told);
            _tell(told);
            if (!self)
                co_return;
        }
    } while (_readAgain);
    _reading = false;
}

void AlertMonitor::_takeOrderLine(const QByteArray &line, QList<Told> &told) {
    if (AlertRecord::parse(line))
        return; // this program's own, or another's: nothing to learn from them
    const OperationCodec::Line read = OperationCodec::parse(line);
    if (read.order && read.order->kind != OperationOrder::Kind::Channels) {
        if (_orders.size() >= kMaxOrders)
            _orders.clear();
        _orders.insert(read.order->id, BridgeRef{read.order->address, read.order->name});
        return;
    }
    if (!read.outcome)
        return;
    const auto found = _orders.constFind(read.outcome->ref);
    if (found == _orders.constEnd())
        return;
    const BridgeRef bridge = *found;
    _orders.erase(found);
    if (read.outcome->kind == OperationOutcome::Kind::Confirmed)
        _confirmed(matchBridges({bridge}, _store->devices()).value(0), read.outcome->time, told);
}

QCoro::Task<void> AlertMonitor::_takeSchedule(ScheduleRecord record) {
    QPointer<AlertMonitor> self(this);
    QList<Told> told;
    if (record.result == ScheduleRecord::Result::Confirmed) {
        const auto ofEntry = [&record](const Alert &a) {
            return a.isSchedule() && a.entry == record.entry;
        };
        for (auto &[device, bridge] : _bridges)
            _clearWhere(device, ofEntry, Alert::Why::Confirmed, told);
        _clearWhere(nullptr, ofEntry, Alert::Why::Confirmed, told);
        _tell(told);
        co_return;
    }
    const std::optional<Alert::Kind> kind = kindOf(record.result);
    if (!kind)
        co_return;

    // The bridges it concerns: a bridge's entry names its own in the schedules' file; a
    // failed run of the sequence names the bridges that did not confirm by their titles.
    QList<SavedDevicePtr> devices;
    const std::optional<ScheduleAction::Kind> action = ScheduleAction::kindOf(record.action);
    const bool ofBridge = action && (*action == ScheduleAction::Kind::BridgeOn ||
                                     *action == ScheduleAction::Kind::BridgeOff);
    if (ofBridge) {
        const ScheduleFile::Content schedules = co_await ScheduleFile::load();
        if (!self)
            co_return;
        if (const ScheduleEntry *entry = schedules.find(record.entry)) {
            if (const SavedDevicePtr device =
                    matchBridges({entry->action.bridge}, _store->devices()).value(0))
                devices.append(device);
        }
    } else {
        for (const SavedDevicePtr &device : _store->devices()) {
            if (record.bridges.contains(device->title()))
                devices.append(device);
        }
    }

    Alert alert;
    alert.kind = *kind;
    alert.since = record.time;
    alert.action = record.action;
    alert.entry = record.entry;
    alert.wall = record.wall;
    if (devices.isEmpty()) {
        // The whole sequence, or a bridge no longer saved (named as the run named it).
        devices.append(nullptr);
        alert.title = record.bridges.value(0);
    }
    for (const SavedDevicePtr &device : devices) {
        bool inForce = false;
        for (const Alert &a : _alertsOf(device))
            inForce = inForce || sameAs(a, alert);
        if (!inForce)
            _raise(alert, device, told);
    }
    _tell(told);
}
