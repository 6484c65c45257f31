#include "sim_bridge.h"

#include "link/hex_text.h"
#include "sim_record.h"

#include <QRegularExpression>

namespace {

constexpr PowerState turningOn = PowerState::TurningOn;
constexpr PowerState on = PowerState::On;
constexpr PowerState turningOff = PowerState::TurningOff;
constexpr PowerState off = PowerState::Off;

// Pads (before the final byte) or cuts a body to exactly size bytes, keeping its
// beginning and its last byte, so that a padded answer still has its form.
QByteArray sized(const QByteArray &body, int size) {
    if (size <= 0) {
        return {};
    }
    if (body.isEmpty()) {
        return QByteArray(size, 'x');
    }
    const QByteArray head = body.left(std::min<qsizetype>(body.size() - 1, size - 1));
    return head + QByteArray(size - 1 - head.size(), 'x') + body.right(1);
}

// Value `index` of a series, the last one past its end; fixed when there is none.
int seriesValue(const QList<int> &series, qsizetype index, int fixed) {
    if (series.isEmpty())
        return fixed;
    return series.at(std::min(index, series.size() - 1));
}

QString hexByte(quint8 value) {
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

SimBridge::SimBridge(SimBridgeSettings settings)
    : _settings(std::move(settings)), _powerState(_settings.powerOn ? on : off),
      _activeMask(_settings.activeMask.value_or(_settings.powerOn ? _settings.useMask : 0)),
      _useMask(_settings.useMask), _surveyBusyLeft(_settings.surveyBusy), _router(_settings.router),
      _routerPassword(_settings.routerPassword) {}

std::optional<QByteArray> SimBridge::answer(const QString &command) {
    const std::optional<QString> text = _answerText(command);
    if (const auto raw = _settings.raw.constFind(command); raw != _settings.raw.cend()) {
        return *raw;
    }
    if (!text || _settings.noAnswer.contains(command) || staysSilent(command)) {
        return std::nullopt;
    }
    QByteArray body = text->toLatin1();
    if (_settings.malformed) {
        body += '\n';
    }
    if (_settings.bodyBytes) {
        body = sized(body, *_settings.bodyBytes);
    }
    return body;
}

void SimBridge::setRecord(SimRecord *record, QString address) {
    _record = record;
    _address = std::move(address);
}

void SimBridge::note(QStringView via, const QString &command) const {
    if (_record)
        _record->note(_address, via, command);
}

PowerState SimBridge::powerState() {
    _settle();
    return _powerState;
}

std::optional<QString> SimBridge::_answerText(const QString &command) {
    if (command == QStringLiteral("SRsZ")) {
        return _status(_statusAnswers++);
    }
    if (command == QStringLiteral("SWPZ") || command == QStringLiteral("SWFZ")) {
        return _power(command == QStringLiteral("SWPZ"));
    }
    if (command.startsWith(QStringLiteral("SWf"))) {
        return _use(command);
    }
    if (command == QStringLiteral("SR@VZ")) {
        return QStringLiteral("SW@Vqx7d ") + _settings.version + u'Z';
    }
    if (command == QStringLiteral("SR@NZ")) {
        return _settings.answersName ? std::optional(QStringLiteral("SW@N") + _settings.name + u'Z')
                                     : std::nullopt;
    }
    if (command == QStringLiteral("SR@KZ")) {
        return _settings.answersKey ? std::optional(_key()) : std::nullopt;
    }
    if (command == QStringLiteral("SR@IZ")) {
        return _wifi();
    }
    if (command == QStringLiteral("SR@WZ")) {
        return QStringLiteral("SW@W") + toHex(_router) + u'Z';
    }
    if (command == QStringLiteral("SW@FZ")) {
        _surveyBusyLeft = _settings.surveyBusy;
        return command;
    }
    if (command.startsWith(QStringLiteral("SW@W"))) {
        return _saveRouter(command);
    }
    if (command.startsWith(QStringLiteral("SR@L"))) {
        return _list(command);
    }
    return std::nullopt;
}

QString SimBridge::_status(qsizetype reading) {
    _settle();
    const bool powered = _powerState != off;
    const int volts = powered ? seriesValue(_settings.voltsSeries, reading, _settings.volts) : 0;
    const int centiAmps = _powerState == on
                              ? seriesValue(_settings.centiAmpsSeries, reading, _settings.centiAmps)
                              : 0;
    return QStringLiteral("SWs00%1%2%3%4%5Z")
        .arg(int(_powerState))
        .arg(hexByte(_activeMask), hexByte(_useMask))
        .arg(volts, 3, 10, QLatin1Char('0'))
        .arg(centiAmps, 4, 10, QLatin1Char('0'));
}

QString SimBridge::_power(bool wantOn) {
    _settle();
    const bool already = wantOn ? (_powerState == on || _powerState == turningOn)
                                : (_powerState == off || _powerState == turningOff);
    if (!already) {
        _powerState = wantOn ? turningOn : turningOff;
        _transitionEnd = Clock::now() + _settings.powerDelay;
    }
    return _status(_lastReading());
}

std::optional<QString> SimBridge::_use(const QString &command) {
    static const QRegularExpression form(QStringLiteral("^SWf([0-9A-Fa-f]{2})Z$"));
    const auto match = form.match(command);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    if (!_settings.ignoreUse) {
        _settle();
        _useMask = static_cast<quint8>(match.captured(1).toUInt(nullptr, 16));
        if (_powerState == on) {
            _activeMask = _useMask;
        }
    }
    return _status(_lastReading());
}

QString SimBridge::_key() const {
    return QStringLiteral("SW@KQX7D-") + _settings.key.right(4).toUpper() + u',' + _settings.key +
           u'Z';
}

QString SimBridge::_wifi() const {
    return _router.isEmpty() ? QStringLiteral("SW@I0,Z")
                             : QStringLiteral("SW@I1,") + _router + u'Z';
}

std::optional<QString> SimBridge::_saveRouter(const QString &command) {
    static const QRegularExpression form(QStringLiteral("^SW@W([0-9A-Fa-f]*),([0-9A-Fa-f]*)Z$"));
    const auto match = form.match(command);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    _router = fromHex(match.capturedView(1));
    _routerPassword = fromHex(match.capturedView(2));
    return QStringLiteral("SW@WZ");
}

std::optional<QString> SimBridge::_list(const QString &command) {
    static const QRegularExpression form(QStringLiteral("^SR@L(\\d+)Z$"));
    const auto match = form.match(command);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    if (_surveyBusyLeft > 0) {
        --_surveyBusyLeft;
        return QStringLiteral("SW@LbZ");
    }
    bool ok = false;
    const qint64 index = match.captured(1).toLongLong(&ok);
    const bool known = ok && index < _settings.networks.size();
    const QString name = known ? toHex(_settings.networks.at(index)) : QString();
    const QString number =
        !ok ? match.captured(1) : QString::number(index == 0 ? _settings.networks.size() : index);
    return QStringLiteral("SW@L") + number + u',' + name + u'Z';
}

void SimBridge::_settle() {
    if ((_powerState == turningOn || _powerState == turningOff) && Clock::now() >= _transitionEnd) {
        _finishTransition();
    }
}

void SimBridge::_finishTransition() {
    if (_powerState == turningOn) {
        _powerState = on;
        _activeMask = _useMask;
    } else {
        _powerState = off;
        _activeMask = 0;
    }
}
