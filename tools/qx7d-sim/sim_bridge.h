#pragma once

#include "link/power_state.h"

#include "base/clock.h"
#include "sim_bridge_settings.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>

class SimRecord;

// One simulated bridge with its HM-4SV equipment: it takes a command text and
// gives the bytes of its answer. Nothing here knows about HTTP, so any transport
// (the HTTP server, a relay client) can carry commands to it.
//
// Power orders pass through turning on (1) or turning off (3) for the power delay
// before the equipment is on (2) or off (4); the state is brought up to date on
// every command. While the power is on, the lit lamps (active mask) follow the
// channels in use; when it is off, every lamp is dark.
class SimBridge {
public:
    explicit SimBridge(SimBridgeSettings settings);

    // The answer body, or none when the bridge has no answer to give (over HTTP:
    // status 504). An order takes effect even when its answer is replaced by a
    // fault setting.
    std::optional<QByteArray> answer(const QString &command);
    // A command this bridge carries out but never answers: over HTTP the connection
    // stays open and silent, over the relay nothing is published.
    bool staysSilent(const QString &command) const { return _settings.silent.contains(command); }

    // Where the bridge's requests are recorded, under the bridge's address.
    void setRecord(SimRecord *record, QString address);
    // Records one request that arrived over `via` ("http", "relay").
    void note(QStringView via, const QString &command) const;

    const SimBridgeSettings &settings() const { return _settings; }
    PowerState powerState();
    QString router() const { return _router; }
    QString routerPassword() const { return _routerPassword; }

private:
    std::optional<QString> _answerText(const QString &command);
    QByteArray _applyFaults(const QString &command, std::optional<QString> text) const;

    // The status answer with the readings of status answer number `reading`.
    QString _status(qsizetype reading);
    // The readings' index of an answer to an order: the last status answer's.
    qsizetype _lastReading() const { return std::max<qsizetype>(_statusAnswers - 1, 0); }
    QString _power(bool on);
    std::optional<QString> _use(const QString &command);
    QString _key() const;
    QString _wifi() const;
    std::optional<QString> _saveRouter(const QString &command);
    std::optional<QString> _list(const QString &command);
    void _settle();
    void _finishTransition();

    SimBridgeSettings _settings;
    SimRecord *_record = nullptr;
    QString _address;
    PowerState _powerState;
    Clock::Duration _transitionEnd{};
    quint8 _activeMask;
    quint8 _useMask;
    int _surveyBusyLeft;
    qsizetype _statusAnswers = 0; // status answers given, for the readings' series
    QString _router;
    QString _routerPassword;
};
